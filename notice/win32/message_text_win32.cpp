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

// Characters drawn one glyph each, their width the same alone as in a run,
// that the message font may lack (the system then takes them from another
// font): arrows, mathematical and technical signs, box drawing, shapes and
// dingbats; CJK punctuation, kana and ideographs, Hangul syllables and the
// full- and half-width forms. Their combining marks are not among them.
bool IsMeasuredAlone(wchar_t c) {
  if (c >= 0x2190 && c < 0x27c0) return true;
  if (c >= 0x3000 && c < 0x3100) return !(c >= 0x302a && c < 0x3030) && c != 0x3099 && c != 0x309a;
  return (c >= 0x3400 && c < 0x4dc0) || (c >= 0x4e00 && c < 0xa000) ||
         (c >= 0xac00 && c < 0xd7a4) || (c >= 0xf900 && c < 0xfb00) || (c >= 0xff00 && c < 0xfff0);
}

// DrawText's markers besides "&", left from old Far East systems.
bool IsOldMarker(wchar_t c) {
  return static_cast<unsigned>(c) - 0x1e < 2;
}
// Drawn in their place: a control character DrawText takes as it is, which a
// font draws as it draws every control character.
constexpr wchar_t kControlStandIn = 0x1a;

constexpr std::size_t kNotModelled = SIZE_MAX;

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

}  // namespace

Status MessageText::LayOut(HDC dc, std::wstring_view text, int wrap_width) {
  const Overhangs overhangs = GlyphOverhangs(dc);
  auto laid_out = LayOut(dc, text, wrap_width - overhangs.left - overhangs.right,
                         Measuring::kByCharacterWidths);
  overhangs_ = overhangs;
  return laid_out;
}

// Reads the widths of the block that holds `c`, marking the characters that
// the widths do not model; whether `c` is modelled. Blocks of characters that
// the system may take from other fonts are measured as DrawText measures
// them, in one call for the block.
bool MessageText::ReadWidths(HDC dc, wchar_t c) {
  const UINT first = c / 256 * 256;
  INT* const widths = &character_widths_[first];
  bool read = false;
  if (first < 0x2100) {
    read = ::GetCharWidth32W(dc, first, first + 255, widths);
  } else {
    // Each character's width from the extents of the block's prefixes; a
    // blank stands in for the characters that are measured otherwise.
    wchar_t block[256];
    int extents[256];
    for (UINT i = 0; i < 256; ++i) {
      const auto unit = static_cast<wchar_t>(first + i);
      block[i] = IsModelled(unit) || IsMeasuredAlone(unit) ? unit : L' ';
    }
    int fit = 0;
    SIZE size{};
    read = ::GetTextExtentExPointW(dc, block, 256, INT_MAX, &fit, extents, &size) && fit == 256;
    for (UINT i = 0; read && i < 256; ++i) widths[i] = extents[i] - (i > 0 ? extents[i - 1] : 0);
  }
  for (UINT i = 0; i < 256; ++i) {
    const auto unit = static_cast<wchar_t>(first + i);
    if (!read || widths[i] < 0 || !(IsModelled(unit) || IsMeasuredAlone(unit))) {
      widths[i] = kSystemMeasured;
    }
  }
  return widths[c - first] >= 0;
}

Status MessageText::LayOut(HDC dc, std::wstring_view text, int wrap_width, Measuring measuring) {
  text_ = text;
  wrap_width_ = std::max(1, wrap_width);
  overhangs_ = {};
  lines_.Clear();
  widest_ = 0;
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  line_height_ = std::max<int>(1, metrics.tmHeight);

  widest_drawn_ = 0;
  if (auto room = character_widths_.Resize(kModelledEnd); !room.ok()) return room;
  std::fill(character_widths_.begin(), character_widths_.end(), kUnread);
  if (auto room = drawn_advances_.Resize(kFontsOwnEnd); !room.ok()) return room;
  std::fill(drawn_advances_.begin(), drawn_advances_.end(), std::int16_t{-1});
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
  by_system_ = measuring == Measuring::kBySystem;
  by_character_widths_ = !by_system_ && have_widths;
  // DrawText's tab stops: every eight average character widths.
  tab_width_ = std::max<int>(1, 8 * metrics.tmAveCharWidth);
  longest_fit_ = 2 * static_cast<std::size_t>(wrap_width_ / narrowest + 1);
  widths_start_ = SIZE_MAX;
  widths_known_ = 0;
  last_runs_fit_ = 0;
  SIZE ampersand{};
  ::GetTextExtentPoint32W(dc, L"&", 1, &ampersand);
  ampersand_width_ = ampersand.cx;
  for (auto& cached : single_widths_) cached = {0, -1};
  if (!by_system_) {
    for (auto* scratch : {&prefix_widths_, &extents_}) {
      if (auto room = scratch->Resize(longest_fit_ + 1); !room.ok()) return room;
    }
    if (auto room = shown_units_.Resize(longest_fit_); !room.ok()) return room;
    if (auto room = shown_at_.Resize(longest_fit_); !room.ok()) return room;
  }

  std::size_t start = 0;
  for (;;) {
    const std::size_t end = ParagraphEnd(start);
    if (auto laid_out = LayOutParagraph(dc, start, end); !laid_out.ok()) return laid_out;
    if (end == text_.size()) break;
    // "\r\n" is one break; a lone "\r" or "\n" is one too.
    start =
        end + ((text_[end] == L'\r' && end + 1 < text_.size() && text_[end + 1] == L'\n') ? 2 : 1);
  }
  return Status::Done();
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
    return prefix_widths_[length] + (EndsWithMarker(start, length) ? ampersand_width_ : 0);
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
std::size_t MessageText::FitByCharacterWidths(HDC dc, std::size_t start, std::size_t candidates,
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
  for (; fit < candidates; ++fit) {
    wchar_t c = run[fit];
    if (c == L'&') {
      if (fit + 1 == candidates) {
        // The run's last unit: drawn at the paragraph's end, else a marker.
        if (start + candidates == end && width + widths[c] > wrap_width) break;
        prefix_widths[++fit] = width;
        break;
      }
      prefix_widths[++fit] = width;  // a marker fits; its character follows
      c = run[fit];
    }
    int advance = widths[c];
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
  const std::size_t candidates = std::min(end - start, longest_fit_);
  fitted_by_character_widths_ = false;
  if (!by_system_) {
    if (const std::size_t fit = FitByCharacterWidths(dc, start, candidates, end);
        fit != kNotModelled) {
      fitted_by_character_widths_ = true;
      return fit;
    }
    // Lines of one script tend to hold as many characters as the one before:
    // runs are measured that far and a little more, and only a line that
    // fits whole so is measured again over all the candidates.
    const std::size_t guess = std::min(candidates, std::max<std::size_t>(64, 2 * last_runs_fit_));
    std::size_t fit = FitByRuns(dc, start, guess, end);
    if (fit == guess && guess < candidates) fit = FitByRuns(dc, start, candidates, end);
    last_runs_fit_ = fit;
    return fit;
  }
  // Every measure from DrawText, in a search by halves: what the other ways
  // are held to. An "&" that ends a run is left out of its measure.
  std::size_t fits = 0;
  std::size_t too_long = candidates + 1;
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

// FittingLength for any characters, measured as DrawText measures a line:
// the text between tabs, markers left out, in one call that gives the width
// of each of its prefixes; tab stops and markers by arithmetic. A run of a
// single unit (one character between tabs, as in a table) is measured once
// per layout. Each run's widths are kept, as FitByCharacterWidths keeps them.
std::size_t MessageText::FitByRuns(HDC dc, std::size_t start, std::size_t candidates,
                                   std::size_t end) {
  const wchar_t* const run = text_.data() + start;
  int* const prefix_widths = prefix_widths_.begin();
  wchar_t* const shown = shown_units_.begin();
  std::size_t* const shown_at = shown_at_.begin();
  int* const extents = extents_.begin();
  int width = 0;  // where the run being measured starts
  std::size_t at = 0;
  std::size_t fit = candidates;
  prefix_widths[0] = 0;
  while (at < candidates) {
    if (run[at] == L'\t') {
      width = (width / tab_width_ + 1) * tab_width_;
      if (width > wrap_width_) {
        fit = at;
        break;
      }
      prefix_widths[++at] = width;
      continue;
    }
    if (run[at] != L'&' && (at + 1 == candidates || run[at + 1] == L'\t')) {
      // A run of one unit, as between the tabs of a table.
      const int advance = SingleUnitWidth(dc, IsOldMarker(run[at]) ? kControlStandIn : run[at]);
      if (width + advance > wrap_width_) {
        fit = at;
        break;
      }
      width += advance;
      prefix_widths[++at] = width;
      continue;
    }
    // The run up to the next tab, as it is drawn.
    std::size_t count = 0;
    std::size_t run_end = at;
    while (run_end < candidates && run[run_end] != L'\t') {
      std::size_t unit = run_end;
      if (run[unit] == L'&') {
        // A marker: the character after it is shown, "&" included. One
        // that ends the candidates takes no room here (Width adds it where it
        // is drawn).
        if (++unit == candidates || run[unit] == L'\t') {
          run_end = unit;
          break;
        }
      }
      shown[count] = IsOldMarker(run[unit]) ? kControlStandIn : run[unit];
      shown_at[count++] = unit;
      run_end = unit + 1;
    }
    int fitting = static_cast<int>(count);
    if (count == 1) {
      extents[0] = SingleUnitWidth(dc, shown[0]);
      fitting = width + extents[0] <= wrap_width_ ? 1 : 0;
    } else if (count > 1) {
      SIZE size{};
      if (!::GetTextExtentExPointW(dc, shown, static_cast<int>(count), wrap_width_ - width,
                                   &fitting, extents, &size)) {
        fitting = 0;
      }
    }
    // Each unit's prefix width: a marker adds nothing to the width before it.
    std::size_t unit = at;
    for (std::size_t i = 0; i < count; ++i) {
      const int before = width + (i > 0 ? extents[i - 1] : 0);
      for (; unit < shown_at[i]; ++unit) prefix_widths[unit + 1] = before;
      if (static_cast<int>(i) >= fitting) {
        fit = unit;
        break;
      }
      prefix_widths[++unit] = width + extents[i];
    }
    if (fit != candidates) break;
    width += count > 0 ? extents[count - 1] : 0;
    for (; unit < run_end; ++unit) prefix_widths[unit + 1] = width;
    at = run_end;
  }
  // An "&" that ends the paragraph is drawn, and must fit.
  if (fit == candidates && start + candidates == end && EndsWithMarker(start, candidates) &&
      prefix_widths[candidates] + ampersand_width_ > wrap_width_) {
    fit = candidates - 1;
  }
  std::size_t last_blank = fit > 0 ? fit - 1 : 0;
  while (last_blank > 0 && !IsBlank(run[last_blank])) --last_blank;
  widths_start_ = start;
  widths_known_ = fit;
  last_blank_ = last_blank;
  return fit;
}

// The width of `unit` drawn alone, measured once per layout.
int MessageText::SingleUnitWidth(HDC dc, wchar_t unit) {
  SingleWidth& cached = single_widths_[unit % std::size(single_widths_)];
  if (cached.width < 0 || cached.unit != unit) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, &unit, 1, &size);
    cached = {unit, static_cast<int>(size.cx)};
  }
  return cached.width;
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
  std::size_t length = PreviousBreak(start, fit + 1);
  if (length == 0) {
    // The first character, with a marker before it.
    length = text_[start] == L'&' && start + 1 < end ? 1 : 0;
    length += CharacterSize(start + length, end);
  }
  // Dropping the blanks at its end can widen what fitted (an "&" that ends it
  // is then drawn): give up characters until it fits again.
  for (;;) {
    const std::size_t shown = ShownLength(start, length);
    const int width = Width(dc, start, shown);
    const std::size_t previous = PreviousBreak(start, length);
    if (width <= wrap_width_ || previous == 0) return {length, shown, width};
    length = previous;
  }
}

// The last place before unit `length - 1` from `start` where a line can
// break inside a word, as an offset from `start` (0 for none): between
// characters, and never after a marker, which keeps "&&" whole too.
std::size_t MessageText::PreviousBreak(std::size_t start, std::size_t length) const {
  std::size_t at = LastCharacterStart(start, length);
  if (at > 0 && EndsWithMarker(start, at)) --at;
  return at;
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
    // A line that shows more than was fitted (one character wider than the
    // whole width, with its marks) holds characters the widths may not model.
    const int drawn_width =
        fitted_by_character_widths_ && line.shown <= fit ? DrawnWidth(dc, start, line.shown) : -1;
    widest_drawn_ = std::max(widest_drawn_, drawn_width);
    if (auto added = lines_.Append({start, line.shown, drawn_width}); !added.ok()) return added;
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
  // As wide as the lines are drawn, up to the wrap width.
  const int widest = std::max(widest_, std::min(widest_drawn_, wrap_width_));
  return {overhangs_.left + widest + overhangs_.right,
          line_height_ * static_cast<LONG>(std::max<std::size_t>(lines_.size(), 1))};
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
    RECT rect{area.left + overhangs_.left, area.top + i * line_height_,
              area.right - overhangs_.right, area.top + (i + 1) * line_height_};
    if (line.drawn_width > rect.right - rect.left) {
      DrawByCharacterWidths(dc, line, {rect.left, rect.top}, hide_markers);
    } else {
      DrawRun(dc, line.start, line.length, rect, format);
    }
  }
}

// How wide DrawText draws a line fitted from the characters' widths: each
// piece between tabs from the tab stop where it is measured to start, at the
// advances its glyphs are drawn with.
int MessageText::DrawnWidth(HDC dc, std::size_t start, std::size_t length) {
  const std::size_t end = start + length;
  int measured = 0;
  int piece_start = 0;
  int piece_width = 0;
  int widest = 0;
  for (std::size_t at = start; at < end; ++at) {
    wchar_t c = text_[at];
    if (c == L'&' && at + 1 < end) c = text_[++at];
    if (c == L'\t') {
      measured = (measured / tab_width_ + 1) * tab_width_;
      piece_start = measured;
      piece_width = 0;
      continue;
    }
    measured += character_widths_[c];
    piece_width += DrawnAdvance(dc, c);
    widest = std::max(widest, piece_start + piece_width);
  }
  return widest;
}

// The advance a character is drawn with: for the font's own characters, that
// of the glyph the system draws (which may not be what it measures); the
// others are drawn as measured.
int MessageText::DrawnAdvance(HDC dc, wchar_t c) {
  const wchar_t shown = IsOldMarker(c) ? kControlStandIn : c;
  if (static_cast<std::size_t>(shown) >= kFontsOwnEnd || !IsModelled(shown)) {
    return character_widths_[c];
  }
  std::int16_t& known = drawn_advances_[shown];
  if (known < 0) {
    constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS glyph{};
    const bool read =
        ::GetGlyphOutlineW(dc, shown, GGO_BITMAP, &glyph, 0, nullptr, &kIdentity) != GDI_ERROR;
    known =
        static_cast<std::int16_t>(read ? std::max<int>(0, glyph.gmCellIncX) : character_widths_[c]);
  }
  return known;
}

// Draws a line fitted from the characters' widths with each glyph where
// those widths put it: the pieces between tabs in one ExtTextOutW each (and
// a few for a long piece). A marked character is drawn by DrawText, which
// underlines it as it underlines every marker, at the place of its own.
void MessageText::DrawByCharacterWidths(HDC dc, const Line& line, POINT origin,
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
  int x = 0;
  const std::size_t end = line.start + line.length;
  for (std::size_t at = line.start; at < end; ++at) {
    wchar_t c = text_[at];
    bool marked = false;
    if (c == L'&' && at + 1 < end) {
      // A marker: its character follows; "&&" shows one "&", not marked.
      c = text_[++at];
      marked = c != L'&';
    }
    if (c == L'\t') {
      draw_piece();
      x = (x / tab_width_ + 1) * tab_width_;
      continue;
    }
    const wchar_t shown = IsOldMarker(c) ? kControlStandIn : c;
    const int advance = character_widths_[c];
    if (marked && !hide_markers) {
      draw_piece();
      const wchar_t marked_character[] = {L'&', shown};
      RECT rect{origin.x + x, origin.y, origin.x + x + advance, origin.y + line_height_};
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
