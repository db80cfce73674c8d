#include "notice/win32/message_text_win32.h"

#include <algorithm>

#include "base/array.h"

namespace tovrel {
namespace {

// How each line is measured and drawn: tabs to the next tab stop, "&" marks
// the next character.
constexpr UINT kLineFormat = DT_LEFT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP;

// The layout's units are the system's wide characters.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
std::u16string_view Utf16(std::wstring_view text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}
const wchar_t* Wide(const char16_t* units) {
  return reinterpret_cast<const wchar_t*>(units);
}

// How far any of the font's first 256 characters draws past its advance on
// the left and on the right (negative A and C widths): room kept on either
// side of the lines, so that no glyph at a line's start or end is cut.
MessageText::Overhangs GlyphOverhangs(HDC dc) {
  ABC widths[256];
  MessageText::Overhangs overhangs;
  if (!::GetCharABCWidthsW(dc, 0, 255, widths)) return overhangs;
  for (const ABC& each : widths) {
    overhangs.left = std::max(overhangs.left, -each.abcA);
    overhangs.right = std::max(overhangs.right, -each.abcC);
  }
  return overhangs;
}

// DrawText of a run as the notice shows it, the old markers drawn as the
// control characters they are. Should memory for that run out, the run goes
// to DrawText as it stands: a glyph or two narrower, and still drawn.
void DrawRun(HDC dc, std::u16string_view run, RECT& rect, UINT format) {
  Array<char16_t> shown;
  const bool stand_ins =
      std::any_of(run.begin(), run.end(), IsOldMarker) && shown.Resize(run.size()).ok();
  if (stand_ins) std::transform(run.begin(), run.end(), shown.begin(), ShownUnit);
  ::DrawTextW(dc, Wide(stand_ins ? shown.begin() : run.data()), static_cast<int>(run.size()), &rect,
              format);
}

// The measures of the font selected into a device context, as DrawText
// measures a single line with it.
class DcMeasure final : public TextMeasure {
 public:
  explicit DcMeasure(HDC dc) : dc_(dc) {}

  FontMetrics Metrics() override {
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc_, &metrics);
    // DrawText's tab stops: every eight average character widths.
    return {static_cast<int>(metrics.tmHeight), 8 * static_cast<int>(metrics.tmAveCharWidth)};
  }

  bool FontWidths(char16_t first, int* widths) override {
    return ::GetCharWidth32W(dc_, first, first + 255u, widths);
  }

  bool PrefixExtents(std::u16string_view run, int max_width, int& fitting, int* extents) override {
    SIZE size{};
    return ::GetTextExtentExPointW(dc_, Wide(run.data()), static_cast<int>(run.size()), max_width,
                                   &fitting, extents, &size);
  }

  int UnitWidth(char16_t unit) override {
    const wchar_t wide = unit;
    SIZE size{};
    ::GetTextExtentPoint32W(dc_, &wide, 1, &size);
    return static_cast<int>(size.cx);
  }

  int DrawnWidth(std::u16string_view run) override {
    RECT rect{0, 0, 0, 0};
    DrawRun(dc_, run, rect, kLineFormat | DT_CALCRECT);
    return rect.right - rect.left;
  }

 private:
  HDC dc_;
};

}  // namespace

Status MessageText::LayOut(HDC dc, std::wstring_view text, int wrap_width) {
  const Overhangs overhangs = GlyphOverhangs(dc);
  auto laid_out = LayOut(dc, text, wrap_width - overhangs.left - overhangs.right,
                         MessageLayout::Measuring::kByCharacterWidths);
  if (!laid_out.ok()) return laid_out;
  overhangs_ = overhangs;
  return FindDrawnWidths(dc);
}

Status MessageText::LayOut(HDC dc, std::wstring_view text, int wrap_width,
                           MessageLayout::Measuring measuring) {
  overhangs_ = {};
  wrap_width_ = std::max(1, wrap_width);
  drawn_widths_.Clear();
  widest_drawn_ = 0;
  DcMeasure measure(dc);
  return layout_.LayOut(measure, Utf16(text), wrap_width, measuring);
}

Status MessageText::FindDrawnWidths(HDC dc) {
  const auto& lines = layout_.lines();
  if (auto room = drawn_widths_.Resize(lines.size()); !room.ok()) return room;
  if (auto room = drawn_advances_.Resize(kFontsOwnEnd); !room.ok()) return room;
  std::fill(drawn_advances_.begin(), drawn_advances_.end(), std::int16_t{-1});
  std::fill(drawn_widths_.begin(), drawn_widths_.end(), kNotFound);
  // Once a line is drawn as wide as the wrap width the message's width is
  // settled; the other lines' are found when they are first drawn.
  for (std::size_t i = 0; i < lines.size() && widest_drawn_ < wrap_width_; ++i) {
    widest_drawn_ = std::max(widest_drawn_, DrawnWidth(dc, i));
  }
  return Status::Done();
}

// How wide DrawText draws a line fitted from the characters' widths: each
// piece between tabs from the tab stop where it is measured to start, at the
// advances its glyphs are drawn with.
int MessageText::DrawnWidth(HDC dc, std::size_t line_index) const {
  if (line_index >= drawn_widths_.size()) return kNotFound;
  int& known = drawn_widths_[line_index];
  const MessageLine& line = layout_.lines()[line_index];
  if (known != kNotFound || !line.by_character_widths) return known;
  const std::u16string_view text = layout_.text();
  const int tab_width = layout_.tab_width();
  const std::size_t end = line.start + line.length;
  int measured = 0;
  int piece_start = 0;
  int piece_width = 0;
  int widest = 0;
  for (std::size_t at = line.start; at < end; ++at) {
    char16_t c = text[at];
    if (c == u'&' && at + 1 < end) c = text[++at];
    if (c == u'\t') {
      measured = (measured / tab_width + 1) * tab_width;
      piece_start = measured;
      piece_width = 0;
      continue;
    }
    measured += layout_.CharacterWidth(c);
    piece_width += DrawnAdvance(dc, c);
    widest = std::max(widest, piece_start + piece_width);
  }
  known = widest;
  return known;
}

// The advance a character of a line fitted from the characters' widths is
// drawn with: for the font's own characters, that of the glyph the system
// draws (which may not be what it measures); the others, which the system
// may take from other fonts, as measured.
int MessageText::DrawnAdvance(HDC dc, char16_t c) const {
  const char16_t shown = ShownUnit(c);
  if (shown >= kFontsOwnEnd) return layout_.CharacterWidth(c);
  std::int16_t& known = drawn_advances_[shown];
  if (known < 0) {
    constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS glyph{};
    const bool read =
        ::GetGlyphOutlineW(dc, shown, GGO_BITMAP, &glyph, 0, nullptr, &kIdentity) != GDI_ERROR;
    known = static_cast<std::int16_t>(read ? std::max<int>(0, glyph.gmCellIncX)
                                           : layout_.CharacterWidth(c));
  }
  return known;
}

SIZE MessageText::Extent() const {
  // As wide as the lines are drawn, up to the wrap width. A character wider
  // than the wrap width widens the message, so that it is drawn whole.
  const int widest = std::max(layout_.widest(), std::min(widest_drawn_, wrap_width_));
  return {
      overhangs_.left + widest + overhangs_.right,
      layout_.line_height() * static_cast<LONG>(std::max<std::size_t>(layout_.lines().size(), 1))};
}

void MessageText::Draw(HDC dc, const RECT& area, bool hide_markers) const {
  RECT clip{};
  if (::GetClipBox(dc, &clip) == ERROR) clip = area;
  const auto& lines = layout_.lines();
  const LONG line_height = layout_.line_height();
  const LONG first = std::max<LONG>(0, (clip.top - area.top) / line_height);
  const LONG last =
      std::min<LONG>(static_cast<LONG>(lines.size()), (clip.bottom - area.top) / line_height + 1);
  const UINT format = kLineFormat | (hide_markers ? DT_HIDEPREFIX : 0);
  for (LONG i = first; i < last; ++i) {
    const MessageLine& line = lines[static_cast<std::size_t>(i)];
    RECT rect{area.left + overhangs_.left, area.top + i * line_height,
              area.right - overhangs_.right, area.top + (i + 1) * line_height};
    if (DrawnWidth(dc, static_cast<std::size_t>(i)) > rect.right - rect.left) {
      DrawByCharacterWidths(dc, line, {rect.left, rect.top}, hide_markers);
    } else {
      DrawRun(dc, {layout_.text().data() + line.start, line.length}, rect, format);
    }
  }
}

// Draws a line fitted from the characters' widths with each glyph where
// those widths put it: the pieces between tabs in one ExtTextOutW each (and
// a few for a long piece). A marked character is drawn by DrawText, which
// underlines it as it underlines every marker, at the place of its own.
void MessageText::DrawByCharacterWidths(HDC dc, const MessageLine& line, POINT origin,
                                        bool hide_markers) const {
  constexpr std::size_t kPieceSize = 128;
  wchar_t piece[kPieceSize];
  INT advances[kPieceSize];
  std::size_t count = 0;
  int piece_start = 0;
  const auto draw_piece = [&] {
    if (count > 0) {
      ::ExtTextOutW(dc, origin.x + piece_start, origin.y, 0, nullptr, piece,
                    static_cast<UINT>(count), advances);
    }
    count = 0;
  };
  const UINT previous_align = ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  const std::u16string_view text = layout_.text();
  const int tab_width = layout_.tab_width();
  int x = 0;
  const std::size_t end = line.start + line.length;
  for (std::size_t at = line.start; at < end; ++at) {
    char16_t c = text[at];
    bool marked = false;
    if (c == u'&' && at + 1 < end) {
      // A marker: its character follows; "&&" shows one "&", not marked.
      c = text[++at];
      marked = c != u'&';
    }
    if (c == u'\t') {
      draw_piece();
      x = (x / tab_width + 1) * tab_width;
      continue;
    }
    const wchar_t shown = ShownUnit(c);
    const int advance = layout_.CharacterWidth(c);
    if (marked && !hide_markers) {
      draw_piece();
      const wchar_t marked_character[] = {L'&', shown};
      RECT rect{origin.x + x, origin.y, origin.x + x + advance, origin.y + layout_.line_height()};
      ::DrawTextW(dc, marked_character, 2, &rect, kLineFormat);
    } else {
      if (count == kPieceSize) draw_piece();
      if (count == 0) piece_start = x;
      piece[count] = shown;
      advances[count++] = advance;
    }
    x += advance;
  }
  draw_piece();
  ::SetTextAlign(dc, previous_align);
}

}  // namespace tovrel
