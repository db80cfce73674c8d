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

// The most any of the font's first 256 characters draws past its advance on
// the right (a negative C width): room kept beside the widest line, so that
// its last glyph is not cut.
int RightOverhang(HDC dc) {
  ABC widths[256];
  if (!::GetCharABCWidthsW(dc, 0, 255, widths)) return 0;
  int overhang = 0;
  for (const ABC& each : widths) overhang = std::max(overhang, -each.abcC);
  return overhang;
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
  const int overhang = RightOverhang(dc);
  auto laid_out =
      LayOut(dc, text, wrap_width - overhang, MessageLayout::Measuring::kByCharacterWidths);
  overhang_ = overhang;
  return laid_out;
}

Status MessageText::LayOut(HDC dc, std::wstring_view text, int wrap_width,
                           MessageLayout::Measuring measuring) {
  overhang_ = 0;
  DcMeasure measure(dc);
  return layout_.LayOut(measure, Utf16(text), wrap_width, measuring);
}

SIZE MessageText::Extent() const {
  // A character wider than the wrap width widens the message, so that it is
  // drawn whole.
  return {
      layout_.widest() + overhang_,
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
    RECT rect{area.left, area.top + i * line_height, area.right, area.top + (i + 1) * line_height};
    if (line.by_character_widths) {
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
