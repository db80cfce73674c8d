#include "notice/message_layout.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tovrel {
namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}
bool IsLineBreak(char16_t c) {
  return c == u'\n' || c == u'\r';
}
bool IsHighSurrogate(char16_t c) {
  return c >= 0xd800 && c <= 0xdbff;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xdc00 && c <= 0xdfff;
}

// Marks that belong to the character before them: a line never starts with
// one.
bool IsCombining(char16_t c) {
  return (c >= 0x0300 && c <= 0x036f) || (c >= 0x1ab0 && c <= 0x1aff) ||
         (c >= 0x1dc0 && c <= 0x1dff) || (c >= 0x20d0 && c <= 0x20ff) ||
         (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xfe20 && c <= 0xfe2f);
}

// Characters drawn as one glyph each from the font itself, whose widths add
// up to the line's: Latin, Greek, Cyrillic and Armenian, general
// punctuation, currency and letter-like signs. Combining marks, joiners and
// direction marks, scripts that are shaped or reordered, and characters
// the system takes from other fonts are measured by the system.
bool IsModelled(char16_t c) {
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
bool IsMeasuredAlone(char16_t c) {
  if (c >= 0x2190 && c < 0x27c0) return true;
  if (c >= 0x3000 && c < 0x3100) return !(c >= 0x302a && c < 0x3030) && c != 0x3099 && c != 0x309a;
  return (c >= 0x3400 && c < 0x4dc0) || (c >= 0x4e00 && c < 0xa000) ||
         (c >= 0xac00 && c < 0xd7a4) || (c >= 0xf900 && c < 0xfb00) || (c >= 0xff00 && c < 0xfff0);
}

constexpr std::size_t kNotModelled = SIZE_MAX;

}  // namespace

// Reads the widths of the block that holds `c`, marking the characters that
// the widths do not model; whether `c` is modelled. Blocks of characters that
// the system may take from other fonts are measured as DrawText measures
// them, in one call for the block.
bool MessageLayout::ReadWidths(TextMeasure& measure, char16_t c) {
  const unsigned first = c / 256 * 256;
  int* const widths = &character_widths_[first];
  bool read = false;
  if (first < 0x2100) {
    read = measure.FontWidths(static_cast<char16_t>(first), widths);
  } else {
    // Each character's width from the extents of the block's prefixes; a
    // blank stands in for the characters that are measured otherwise.
    char16_t block[256];
    int extents[256];
    for (unsigned i = 0; i < 256; ++i) {
      const auto unit = static_cast<char16_t>(first + i);
      block[i] = IsModelled(unit) || IsMeasuredAlone(unit) ? unit : u' ';
    }
    int fit = 0;
    read = measure.PrefixExtents({block, 256}, INT_MAX, fit, extents) && fit == 256;
    for (unsigned i = 0; read && i < 256; ++i)
      widths[i] = extents[i] - (i > 0 ? extents[i - 1] : 0);
  }
  for (unsigned i = 0; i < 256; ++i) {
    const auto unit = static_cast<char16_t>(first + i);
    if (!read || widths[i] < 0 || !(IsModelled(unit) || IsMeasuredAlone(unit))) {
      widths[i] = kSystemMeasured;
    }
  }
  return widths[c - first] >= 0;
}

Status MessageLayout::LayOut(TextMeasure& measure, std::u16string_view text, int wrap_width,
                             Measuring measuring) {
  text_ = text;
  measuring_ = measuring;
  wrap_width_ = std::max(1, wrap_width);
  lines_.Clear();
  widest_ = 0;
  const TextMeasure::FontMetrics metrics = measure.Metrics();
  line_height_ = std::max(1, metrics.line_height);

  if (auto room = character_widths_.Resize(kModelledEnd); !room.ok()) return room;
  // Every byte of kUnread is 0xff: one memset, however the compiler takes a
  // loop of 64K stores.
  static_assert(kUnread == -1);
  std::memset(character_widths_.begin(), 0xff, kModelledEnd * sizeof(int));
  // The first block is modelled throughout: it is read unless the font has
  // no widths to give. The old markers are drawn as their stand-in is.
  const bool have_widths = ReadWidths(measure, 0);
  character_widths_[0x1e] = character_widths_[0x1f] = character_widths_[kControlStandIn];
  // The narrowest character bounds how many can share a line; a marker "&"
  // takes no room of its own, so every visible character may bring one.
  // (Units of no width are fitted again: FittingLength.)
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
  tab_width_ = std::max(1, metrics.tab_width);
  longest_fit_ = 2 * static_cast<std::size_t>(wrap_width_ / narrowest + 1);
  widths_start_ = SIZE_MAX;
  widths_known_ = 0;
  last_runs_fit_ = 0;
  ampersand_width_ = measure.UnitWidth(u'&');
  for (auto& cached : single_widths_) cached = {0, -1};
  if (auto room = MakeRoom(longest_fit_); !room.ok()) return room;

  std::size_t start = 0;
  for (;;) {
    const std::size_t end = ParagraphEnd(start);
    if (auto laid_out = LayOutParagraph(measure, start, end); !laid_out.ok()) return laid_out;
    if (end == text_.size()) return Status::Done();
    // "\r\n" is one break; a lone "\r" or "\n" is one too.
    start =
        end + ((text_[end] == u'\r' && end + 1 < text_.size() && text_[end + 1] == u'\n') ? 2 : 1);
  }
}

// The first line break from `start` on, or the text's end. Four units are
// read at once, and looked at one by one only where one of them is "\r" or
// "\n": a unit equal to either makes its lane of `four ^ break` zero.
std::size_t MessageLayout::ParagraphEnd(std::size_t start) const {
  constexpr std::uint64_t kOnes = 0x0001000100010001;
  constexpr std::uint64_t kHigh = 0x8000800080008000;
  const char16_t* const units = text_.data();
  const std::size_t size = text_.size();
  std::size_t at = start;
  for (;;) {
    for (std::uint64_t four; at + 4 <= size; at += 4) {
      std::memcpy(&four, units + at, sizeof four);
      const std::uint64_t lf = four ^ (kOnes * u'\n');
      const std::uint64_t cr = four ^ (kOnes * u'\r');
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
int MessageLayout::Width(TextMeasure& measure, std::size_t start, std::size_t length) const {
  if (length == 0) return 0;
  if (start == widths_start_ && length <= widths_known_) {
    // An "&" that ends the run is drawn.
    return prefix_widths_[length] + (EndsWithMarker(start, length) ? ampersand_width_ : 0);
  }
  return measure.DrawnWidth({text_.data() + start, length});
}

// FittingLength from the font's widths, each run's width kept: the line's
// measures then come from them. kNotModelled when the line holds a character
// the widths do not model.
std::size_t MessageLayout::FitByCharacterWidths(TextMeasure& measure, std::size_t start,
                                                std::size_t candidates, std::size_t end) {
  modelled_end_ = start;
  if (!by_character_widths_) return kNotModelled;
  // Locals, as the widths stored would otherwise make the compiler read
  // every member again for each character.
  const char16_t* const run = text_.data() + start;
  const int* const widths = character_widths_.begin();
  int* const prefix_widths = prefix_widths_.begin();
  const int wrap_width = wrap_width_;
  const int tab_width = tab_width_;
  int width = 0;
  std::size_t last_blank = 0;
  std::size_t fit = 0;
  for (; fit < candidates; ++fit) {
    char16_t c = run[fit];
    if (c == u'&') {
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
    if (advance == kUnread && ReadWidths(measure, c)) advance = widths[c];
    if (advance < 0) {
      // The units before this character (and its marker) are modelled.
      modelled_end_ = start + fit - (fit > 0 && run[fit - 1] == u'&' ? 1 : 0);
      widths_start_ = SIZE_MAX;
      return kNotModelled;
    }
    last_blank = IsBlank(c) ? fit : last_blank;
    width = c == u'\t' ? (width / tab_width + 1) * tab_width : width + advance;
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
std::size_t MessageLayout::FittingLength(TextMeasure& measure, std::size_t start, std::size_t end) {
  for (std::size_t most = longest_fit_;; most *= 2) {
    const std::size_t candidates = std::min(end - start, most);
    const std::size_t fit = FitCandidates(measure, start, candidates, end);
    // Units of no width (marks, joiners) can put more units on a line than
    // the narrowest character allows for: a line that the bound ended
    // rather than the width is fitted again with room for twice as many.
    // The next line starts from the bound again, so that a line costs what
    // it holds.
    if (fit < candidates || candidates == end - start || !MakeRoom(2 * most).ok()) return fit;
  }
}

// Scratch room for fitting up to `candidates` units by runs or by widths.
Status MessageLayout::MakeRoom(std::size_t candidates) {
  if (measuring_ == Measuring::kBySystem || candidates < prefix_widths_.size()) {
    return Status::Done();
  }
  for (auto* scratch : {&prefix_widths_, &extents_}) {
    if (auto room = scratch->Resize(candidates + 1); !room.ok()) return room;
  }
  if (auto room = shown_units_.Resize(candidates); !room.ok()) return room;
  return shown_at_.Resize(candidates);
}

// FittingLength within the first `candidates` units from `start`.
std::size_t MessageLayout::FitCandidates(TextMeasure& measure, std::size_t start,
                                         std::size_t candidates, std::size_t end) {
  fitted_by_character_widths_ = false;
  if (measuring_ != Measuring::kBySystem) {
    if (const std::size_t fit = FitByCharacterWidths(measure, start, candidates, end);
        fit != kNotModelled) {
      fitted_by_character_widths_ = true;
      return fit;
    }
    // Lines of one script tend to hold as many characters as the one before:
    // runs are measured that far and a little more, and only a line that
    // fits whole so is measured again over all the candidates.
    const std::size_t guess = std::min(candidates, std::max<std::size_t>(64, 2 * last_runs_fit_));
    std::size_t fit = FitByRuns(measure, start, guess, end);
    if (fit == guess && guess < candidates) fit = FitByRuns(measure, start, candidates, end);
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
    if (Width(measure, start, middle - (marker_left_out ? 1 : 0)) <= wrap_width_) {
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
std::size_t MessageLayout::FitByRuns(TextMeasure& measure, std::size_t start,
                                     std::size_t candidates, std::size_t end) {
  const char16_t* const run = text_.data() + start;
  int* const prefix_widths = prefix_widths_.begin();
  char16_t* const shown = shown_units_.begin();
  std::size_t* const shown_at = shown_at_.begin();
  int* const extents = extents_.begin();
  int width = 0;  // where the run being measured starts
  std::size_t at = 0;
  std::size_t fit = candidates;
  prefix_widths[0] = 0;
  while (at < candidates) {
    if (run[at] == u'\t') {
      width = (width / tab_width_ + 1) * tab_width_;
      if (width > wrap_width_) {
        fit = at;
        break;
      }
      prefix_widths[++at] = width;
      continue;
    }
    if (run[at] != u'&' && (at + 1 == candidates || run[at + 1] == u'\t')) {
      // A run of one unit, as between the tabs of a table.
      const int advance = SingleUnitWidth(measure, ShownUnit(run[at]));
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
    while (run_end < candidates && run[run_end] != u'\t') {
      std::size_t unit = run_end;
      if (run[unit] == u'&') {
        // A marker: the character after it is shown, "&" included. One
        // that ends the candidates takes no room here (Width adds it where it
        // is drawn).
        if (++unit == candidates || run[unit] == u'\t') {
          run_end = unit;
          break;
        }
      }
      shown[count] = ShownUnit(run[unit]);
      shown_at[count++] = unit;
      run_end = unit + 1;
    }
    int fitting = static_cast<int>(count);
    if (count == 1) {
      extents[0] = SingleUnitWidth(measure, shown[0]);
      fitting = width + extents[0] <= wrap_width_ ? 1 : 0;
    } else if (count > 1) {
      if (!measure.PrefixExtents({shown, count}, wrap_width_ - width, fitting, extents)) {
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
int MessageLayout::SingleUnitWidth(TextMeasure& measure, char16_t unit) {
  SingleWidth& cached = single_widths_[unit % std::size(single_widths_)];
  if (cached.width < 0 || cached.unit != unit) {
    cached = {unit, measure.UnitWidth(unit)};
  }
  return cached.width;
}

// Whether the `length` units from `start` end with an "&" that would mark the
// character after them: the last of an odd run of them.
bool MessageLayout::EndsWithMarker(std::size_t start, std::size_t length) const {
  std::size_t run = 0;
  while (run < length && text_[start + length - 1 - run] == u'&') ++run;
  return run % 2 == 1;
}

// A character: a surrogate pair, or one unit, with the combining marks that
// follow it (within the paragraph).
std::size_t MessageLayout::CharacterSize(std::size_t at, std::size_t end) const {
  std::size_t size =
      at + 1 < end && IsHighSurrogate(text_[at]) && IsLowSurrogate(text_[at + 1]) ? 2 : 1;
  while (at + size < end && IsCombining(text_[at + size])) ++size;
  return size;
}

// The last blank among the first `limit` units from `start` or right after
// them, as an offset from `start`; 0 for none. (A blank always starts a
// character: only marks and the second half of a pair join the one before.)
std::size_t MessageLayout::LastBlank(std::size_t start, std::size_t limit, std::size_t end) const {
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
std::size_t MessageLayout::LastCharacterStart(std::size_t start, std::size_t length) const {
  if (length == 0) return 0;
  std::size_t at = length - 1;
  while (at > 0 && IsCombining(text_[start + at])) --at;
  if (at > 0 && IsLowSurrogate(text_[start + at]) && IsHighSurrogate(text_[start + at - 1])) --at;
  return at;
}

// How many of the first `length` units from `start` a line shows: all but
// the blanks at its end.
std::size_t MessageLayout::ShownLength(std::size_t start, std::size_t length) const {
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
MessageLayout::Break MessageLayout::BreakAtBlank(TextMeasure& measure, std::size_t start,
                                                 std::size_t fit, std::size_t end) const {
  for (std::size_t limit = fit;;) {
    const std::size_t blank = LastBlank(start, limit, end);
    if (blank == 0) return {};
    const std::size_t shown = ShownLength(start, blank);
    const int width = Width(measure, start, shown);
    if (width <= wrap_width_) return {blank, shown, width};
    limit = blank - 1;
  }
}

// A word longer than the whole width is broken where the width ends, between
// characters, keeping a marker with its character, and showing one character
// even if none fits.
MessageLayout::Break MessageLayout::BreakInWord(TextMeasure& measure, std::size_t start,
                                                std::size_t fit, std::size_t end) const {
  std::size_t length = PreviousBreak(start, fit + 1);
  if (length == 0) {
    // The first character, with a marker before it.
    length = text_[start] == u'&' && start + 1 < end ? 1 : 0;
    length += CharacterSize(start + length, end);
  }
  // Dropping the blanks at its end can widen what fitted (an "&" that ends it
  // is then drawn): give up characters until it fits again.
  for (;;) {
    const std::size_t shown = ShownLength(start, length);
    const int width = Width(measure, start, shown);
    const std::size_t previous = PreviousBreak(start, length);
    if (width <= wrap_width_ || previous == 0) return {length, shown, width};
    length = previous;
  }
}

// The last place before unit `length - 1` from `start` where a line can
// break inside a word, as an offset from `start` (0 for none): between
// characters, and never after a marker, which keeps "&&" whole too.
std::size_t MessageLayout::PreviousBreak(std::size_t start, std::size_t length) const {
  std::size_t at = LastCharacterStart(start, length);
  if (at > 0 && EndsWithMarker(start, at)) --at;
  return at;
}

Status MessageLayout::LayOutParagraph(TextMeasure& measure, std::size_t start, std::size_t end) {
  if (start == end) return lines_.Append({start, 0});
  while (start < end) {
    const std::size_t fit = FittingLength(measure, start, end);
    const bool broken = start + fit < end;
    Break line{end - start, end - start, -1};
    if (broken) {
      line = BreakAtBlank(measure, start, fit, end);
      if (line.length == 0) line = BreakInWord(measure, start, fit, end);
    }
    // A line that shows more than was fitted (one character wider than the
    // whole width, with its marks) holds characters the widths may not model.
    // A line fitted otherwise that holds only modelled characters has their
    // widths too.
    const bool by_character_widths = fitted_by_character_widths_
                                         ? line.shown <= fit
                                         : start + line.shown <= modelled_end_;
    if (auto added = lines_.Append({start, line.shown, by_character_widths}); !added.ok()) {
      return added;
    }
    widest_ = std::max(widest_, line.width >= 0 ? line.width : Width(measure, start, line.shown));
    start += line.length;
    // The blanks at a break, with any marks on them, belong to neither line.
    if (broken) {
      while (start < end && IsBlank(text_[start])) start += CharacterSize(start, end);
    }
  }
  return Status::Done();
}

}  // namespace tovrel
