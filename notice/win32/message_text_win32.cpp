#include "notice/win32/message_text_win32.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tovrel {
namespace {

// How each line is measured and drawn: tabs to the next tab stop, "&" marks
// the next character.
constexpr UINT kLineFormat = DT_LEFT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP;

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}
bool IsLineBreak(wchar_t c) {
  return c == L'\n' || c == L'\r';
}
bool IsHighSurrogate(wchar_t c) {
  return c >= 0xd800 && c <= 0xdbff;
}
bool IsLowSurrogate(wchar_t c) {
  return c >= 0xdc00 && c <= 0xdfff;
}

// Marks that belong to the character before them: a line never starts with
// one.
bool IsCombining(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036f) || (c >= 0x1ab0 && c <= 0x1aff) ||
         (c >= 0x1dc0 && c <= 0x1dff) || (c >= 0x20d0 && c <= 0x20ff) ||
         (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xfe20 && c <= 0xfe2f);
}

// Characters drawn as one glyph each from the font itself, whose widths add
// up to the line's: Latin, Greek, Cyrillic and Armenian, general
// punctuation, currency and letter-like signs. Combining marks, joiners and
// direction marks, scripts that are shaped or reordered, and characters
// the system takes from other fonts are measured by the system.
bool IsModelled(wchar_t c) {
  if (c < 0x0590) return !(c >= 0x0300 && c <= 0x036f);
  if (c >= 0x1e00 && c < 0x2000) return true;
  if (c >= 0x2010 && c < 0x2028) return true;
  if (c >= 0x2030 && c < 0x205f) return true;
  return (c >= 0x20a0 && c < 0x20d0) || (c >= 0x2100 && c < 0x2150);
}

bool Holds(std::wstring_view text, wchar_t c) {
  return text.find(c) != std::wstring_view::npos;
}

// DrawText's markers besides "&", left from old Far East systems.
bool IsOldMarker(wchar_t c) {
  return static_cast<unsigned>(c) - 0x1e < 2;
}
// Drawn in their place: a control character DrawText takes as it is, which a
// font draws as it draws every control character.
constexpr wchar_t kControlStandIn = 0x1a;

constexpr std::size_t kNotModelled = SIZE_MAX;

}  // namespace

Status MessageText::LayOut(HDC dc, std::wstring_view text, int wrap_width) {
  return LayOut(dc, text, wrap_width, Measuring::kByCharacterWidths);
}

// Reads the font's widths of the block that holds `c`, marking the
// characters that the widths do not model; whether `c` is modelled.
bool MessageText::ReadWidths(HDC dc, wchar_t c) {
  const UINT first = c / 256 * 256;
  INT* const widths = &character_widths_[first];
  const bool read = ::GetCharWidth32W(dc, first, first + 255, widths);
  for (UINT i = 0; i < 256; ++i) {
    if (!read || widths[i] < 0 || !IsModelled(static_cast<wchar_t>(first + i))) {
      widths[i] = kSystemMeasured;
    }
  }
  return widths[c - first] >= 0;
}

Status MessageText::LayOut(HDC dc, std::wstring_view text, int wrap_width, Measuring measuring) {
  text_ = text;
  wrap_width_ = std::max(1, wrap_width);
  lines_.Clear();
  widest_ = 0;
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  line_height_ = std::max<int>(1, metrics.tmHeight);

  if (auto room = character_widths_.Resize(kModelledEnd); !room.ok()) return room;
  std::fill(character_widths_.begin(), character_widths_.end(), kUnread);
  // The first block is modelled throughout: it is read unless the font has
  // no widths to give. The old markers are drawn as their stand-in is.
  const bool have_widths = ReadWidths(dc, 0);
  character_widths_[0x1e] = character_widths_[0x1f] = character_widths_[kControlStandIn];
  // The narrowest character bounds how many can share a line; a marker "&"
  // takes no room of its own, so every visible character may bring one.
  int narrowest = INT_MAX;
  if (have_widths) {
    for (int c = 0x21; c <= 0xff; ++c) {
      if (character_widths_[static_cast<std::size_t>(c)] > 0)
        narrowest =
            std::min(narrowest, static_cast<int>(character_widths_[static_cast<std::size_t>(c)]));
    }
  }
  if (narrowest == INT_MAX) narrowest = 1;
  by_character_widths_ = measuring == Measuring::kByCharacterWidths && have_widths;
  // DrawText's tab stops: every eight average character widths.
  tab_width_ = std::max<int>(1, 8 * metrics.tmAveCharWidth);
  longest_fit_ = 2 * static_cast<std::size_t>(wrap_width_ / narrowest + 1);
  widths_start_ = SIZE_MAX;
  widths_known_ = 0;
  if (by_character_widths_) {
    if (auto room = prefix_widths_.Resize(longest_fit_ + 1); !room.ok()) return room;
  }

  std::size_t start = 0;
  for (;;) {
    const std::size_t end = ParagraphEnd(start);
    if (auto laid_out = LayOutParagraph(dc, start, end); !laid_out.ok()) return laid_out;
    if (end == text_.size()) return Status::Done();
    // "\r\n" is one break; a lone "\r" or "\n" is one too.
    start =
        end + ((text_[end] == L'\r' && end + 1 < text_.size() && text_[end + 1] == L'\n') ? 2 : 1);
  }
}

// The first line break from `start` on, or the text's end. Four units are
// read at once, and looked at one by one only where one of them is "\r" or
// "\n": a unit equal to either makes its lane of `four ^ break` zero.
std::size_t MessageText::ParagraphEnd(std::size_t start) const {
  constexpr std::uint64_t kOnes = 0x0001000100010001;
  constexpr std::uint64_t kHigh = 0x8000800080008000;
  const wchar_t* const units = text_.data();
  const std::size_t size = text_.size();
  std::size_t at = start;
  for (;;) {
    for (std::uint64_t four; at + 4 <= size; at += 4) {
      std::memcpy(&four, units + at, sizeof four);
      const std::uint64_t lf = four ^ (kOnes * L'\n');
      const std::uint64_t cr = four ^ (kOnes * L'\r');
      if ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHigh) break;
    }
    for (const std::size_t group_end = std::min(at + 4, size); at < group_end; ++at) {
      if (IsLineBreak(units[at])) return at;
    }
    if (at == size) return size;
  }
}

// A run of the line being laid out is measured from the widths kept while
// fitting it, where it was fitted from the font's widths; the system measures
// the rest.
int MessageText::Width(HDC dc, std::size_t start, std::size_t length) const {
  if (length == 0) return 0;
  if (start == widths_start_ && length <= widths_known_) {
    // An "&" that ends the run is drawn.
    return prefix_widths_[length] + (EndsWithMarker(start, length) ? character_widths_[L'&'] : 0);
  }
  RECT rect{0, 0, 0, 0};
  DrawRun(dc, start, length, rect, kLineFormat | DT_CALCRECT);
  return rect.right - rect.left;
}

// DrawText of a run as the notice shows it, the old markers drawn as the
// control characters they are. Should memory for that run out, the run goes
// to DrawText as it stands: a glyph or two narrower, and still drawn.
void MessageText::DrawRun(HDC dc, std::size_t start, std::size_t length, RECT& rect,
                          UINT format) const {
  const std::wstring_view run(text_.data() + start, length);
  Array<wchar_t> shown;
  const bool stand_ins =
      std::any_of(run.begin(), run.end(), IsOldMarker) && shown.Resize(length).ok();
  if (stand_ins) {
    std::replace_copy_if(run.begin(), run.end(), shown.begin(), IsOldMarker, kControlStandIn);
  }
  ::DrawTextW(dc, stand_ins ? shown.begin() : run.data(), static_cast<int>(length), &rect, format);
}

// FittingLength from the font's widths, each run's width kept: the line's
// measures then come from them. kNotModelled when the line holds a character
// the widths do not model.
std::size_t MessageText::FitByCharacterWidths(HDC dc, std::size_t start, std::size_t window,
                                              std::size_t end) {
  if (!by_character_widths_) return kNotModelled;
  // Locals, as the widths stored would otherwise make the compiler read
  // every member again for each character.
  const wchar_t* const run = text_.data() + start;
  const INT* const widths = character_widths_.begin();
  int* const prefix_widths = prefix_widths_.begin();
  const int wrap_width = wrap_width_;
  const int tab_width = tab_width_;
  int width = 0;
  std::size_t last_blank = 0;
  std::size_t fit = 0;
  for (; fit < window; ++fit) {
    wchar_t c = run[fit];
    if (c == L'&') {
      if (fit + 1 == window) {
        // The run's last unit: drawn at the paragraph's end, else a marker.
        if (start + window == end && width + widths[c] > wrap_width) break;
        prefix_widths[++fit] = width;
        break;
      }
      prefix_widths[++fit] = width;  // a marker fits; its character follows
      c = run[fit];
    }
    int advance = c < kModelledEnd ? widths[c] : kSystemMeasured;
    if (advance == kUnread && ReadWidths(dc, c)) advance = widths[c];
    if (advance < 0) {
      widths_start_ = SIZE_MAX;
      return kNotModelled;
    }
    last_blank = IsBlank(c) ? fit : last_blank;
    width = c == L'\t' ? (width / tab_width + 1) * tab_width : width + advance;
    if (width > wrap_width) break;
    prefix_widths[fit + 1] = width;
  }
  widths_start_ = start;
  widths_known_ = fit;
  last_blank_ = last_blank;
  return fit;
}

// The most characters from `start` (up to `end`) that fit in the wrap width,
// an "&" that ends them taking no room unless it ends the paragraph (it is a
// marker once its character follows): so a longer run never fits where a
// shorter one does not.
std::size_t MessageText::FittingLength(HDC dc, std::size_t start, std::size_t end) {
  const std::size_t window = std::min(end - start, longest_fit_);
  const std::wstring_view candidate(text_.data() + start, window);
  if (const std::size_t fit = FitByCharacterWidths(dc, start, window, end); fit != kNotModelled) {
    return fit;
  }
  if (!Holds(candidate, L'\t') && !Holds(candidate, L'&')) {
    // Plain text: one call measures every prefix at once.
    int fit = 0;
    SIZE size{};
    ::GetTextExtentExPointW(dc, candidate.data(), static_cast<int>(candidate.size()), wrap_width_,
                            &fit, nullptr, &size);
    return static_cast<std::size_t>(std::max(fit, 0));
  }
  // With tabs and markers: search by halves, an "&" that ends a run left out
  // of its measure.
  std::size_t fits = 0;
  std::size_t too_long = window + 1;
  while (too_long - fits > 1) {
    const std::size_t middle = fits + (too_long - fits) / 2;
    const bool marker_left_out = start + middle < end && EndsWithMarker(start, middle);
    if (Width(dc, start, middle - (marker_left_out ? 1 : 0)) <= wrap_width_) {
      fits = middle;
    } else {
      too_long = middle;
    }
  }
  return fits;
}

// Whether the `length` units from `start` end with an "&" that would mark the
// character after them: the last of an odd run of them.
bool MessageText::EndsWithMarker(std::size_t start, std::size_t length) const {
  std::size_t run = 0;
  while (run < length && text_[start + length - 1 - run] == L'&') ++run;
  return run % 2 == 1;
}

// A character: a surrogate pair, or one unit, with the combining marks that
// follow it (within the paragraph).
std::size_t MessageText::CharacterSize(std::size_t at, std::size_t end) const {
  std::size_t size =
      at + 1 < end && IsHighSurrogate(text_[at]) && IsLowSurrogate(text_[at + 1]) ? 2 : 1;
  while (at + size < end && IsCombining(text_[at + size])) ++size;
  return size;
}

// The last blank among the first `limit` units from `start` or right after
// them, as an offset from `start`; 0 for none. (A blank always starts a
// character: only marks and the second half of a pair join the one before.)
std::size_t MessageText::LastBlank(std::size_t start, std::size_t limit, std::size_t end) const {
  if (start == widths_start_ && limit == widths_known_) {
    // The run was read while fitting it, all but the unit right after it.
    if (limit < end - start && IsBlank(text_[start + limit])) return limit;
    return last_blank_;
  }
  for (std::size_t at = std::min(limit, end - start - 1); at > 0; --at) {
    if (IsBlank(text_[start + at])) return at;
  }
  return 0;
}

// Where the character that holds unit `length - 1` from `start` starts, as
// an offset from `start` (0 for an empty run). Read backwards: a mark joins
// the character before it, the second half of a pair its first half.
std::size_t MessageText::LastCharacterStart(std::size_t start, std::size_t length) const {
  if (length == 0) return 0;
  std::size_t at = length - 1;
  while (at > 0 && IsCombining(text_[start + at])) --at;
  if (at > 0 && IsLowSurrogate(text_[start + at]) && IsHighSurrogate(text_[start + at - 1])) --at;
  return at;
}

// How many of the first `length` units from `start` a line shows: all but
// the blanks at its end.
std::size_t MessageText::ShownLength(std::size_t start, std::size_t length) const {
  while (length > 0) {
    const std::size_t last = LastCharacterStart(start, length);
    if (!IsBlank(text_[start + last])) return length;
    length = last;
  }
  return 0;
}

// Break at the last blank that fits (the first one that does not counts
// too), provided what the line then shows fits: an "&" that ends a line is
// drawn, where before a blank it took no room. A length of 0: no such blank.
MessageText::Break MessageText::BreakAtBlank(HDC dc, std::size_t start, std::size_t fit,
                                             std::size_t end) const {
  for (std::size_t limit = fit;;) {
    const std::size_t blank = LastBlank(start, limit, end);
    if (blank == 0) return {};
    const std::size_t shown = ShownLength(start, blank);
    const int width = Width(dc, start, shown);
    if (width <= wrap_width_) return {blank, shown, width};
    limit = blank - 1;
  }
}

// A word longer than the whole width is broken where the width ends, between
// characters, keeping a marker with its character, and showing one character
// even if none fits.
MessageText::Break MessageText::BreakInWord(HDC dc, std::size_t start, std::size_t fit,
                                            std::size_t end) const {
  std::size_t length = LastCharacterStart(start, fit + 1);
  if (const std::size_t last = LastCharacterStart(start, length);
      last > 0 && text_[start + last] == L'&') {
    length = last;
  }
  if (length == 0) length = CharacterSize(start, end);
  // Dropping the blanks at its end can widen what fitted (an "&" that ends it
  // is then drawn): give up characters until it fits again.
  for (;;) {
    const std::size_t shown = ShownLength(start, length);
    const int width = Width(dc, start, shown);
    const std::size_t last = LastCharacterStart(start, length);
    if (width <= wrap_width_ || last == 0) return {length, shown, width};
    length = last;
  }
}

Status MessageText::LayOutParagraph(HDC dc, std::size_t start, std::size_t end) {
  if (start == end) return lines_.Append({start, 0});
  while (start < end) {
    const std::size_t fit = FittingLength(dc, start, end);
    const bool broken = start + fit < end;
    Break line{end - start, end - start, -1};
    if (broken) {
      line = BreakAtBlank(dc, start, fit, end);
      if (line.length == 0) line = BreakInWord(dc, start, fit, end);
    }
    if (auto added = lines_.Append({start, line.shown}); !added.ok()) return added;
    widest_ = std::max(widest_, line.width >= 0 ? line.width : Width(dc, start, line.shown));
    start += line.length;
    // The blanks at a break, with any marks on them, belong to neither line.
    if (broken) {
      while (start < end && IsBlank(text_[start])) start += CharacterSize(start, end);
    }
  }
  return Status::Done();
}

SIZE MessageText::Extent() const {
  // A character wider than the wrap width widens the message, so that it is
  // drawn whole.
  return {widest_, line_height_ * static_cast<LONG>(std::max<std::size_t>(lines_.size(), 1))};
}

void MessageText::Draw(HDC dc, const RECT& area, bool hide_markers) const {
  RECT clip{};
  if (::GetClipBox(dc, &clip) == ERROR) clip = area;
  const LONG first = std::max<LONG>(0, (clip.top - area.top) / line_height_);
  const LONG last =
      std::min<LONG>(static_cast<LONG>(lines_.size()), (clip.bottom - area.top) / line_height_ + 1);
  const UINT format = kLineFormat | (hide_markers ? DT_HIDEPREFIX : 0);
  for (LONG i = first; i < last; ++i) {
    const Line& line = lines_[static_cast<std::size_t>(i)];
    RECT rect{area.left, area.top + i * line_height_, area.right,
              area.top + (i + 1) * line_height_};
    DrawRun(dc, line.start, line.length, rect, format);
  }
}

}  // namespace tovrel
