// The layout of a notice's message into lines: word wrap within a width,
// line breaks and tabs honoured, "&" a marker, as the system's DrawText lays
// out a single line at a time. Portable: every measure comes from a
// TextMeasure, which the Windows notice gives from a device context and the
// tests from model fonts.
//
// The text is UTF-16: a line breaks at blanks, and inside a run only between
// characters (never inside a surrogate pair or before a combining mark, never
// after a marker, so "&&" stays whole). U+001E and U+001F are shown as the
// control characters they are, like any other. DrawText may take them for
// markers of its own (measuring without them, and without the character after
// U+001F): it gets a control character it takes as it is in their place
// (ShownUnit), so that what is measured is what is drawn.
//
// Where a line holds only characters that are drawn one glyph each
// (alphabetic scripts, punctuation, control characters from the font's
// widths; arrows, signs, CJK and Hangul from widths the system gives, from
// whichever font it takes them), the layout fits and measures it from those
// widths, tab stops and markers in one pass, which gives the same figures
// without a system call (and a line the system would draw wider than it
// measures can be drawn by those widths: MessageLayout::CharacterWidth). Other
// lines it measures as DrawText does: each run between tabs, markers left
// out, in one call that gives every prefix's width; tab stops and markers by
// arithmetic. So a line costs a bounded number of calls whatever it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/array.h"
#include "base/status.h"

namespace tovrel {

// What the layout needs to know of a font, as the system measures and draws
// a single line with it (tabs expanded, "&" a marker).
class TextMeasure {
 public:
  struct FontMetrics {
    int line_height;
    int tab_width;  // the distance between tab stops
  };
  virtual FontMetrics Metrics() = 0;

  // The advance widths of the font's own glyphs for the 256 units from
  // `first` (a multiple of 256), into `widths`; false when it has none to
  // give.
  virtual bool FontWidths(char16_t first, int* widths) = 0;

  // The width of each prefix of `run` as it is drawn in one piece, into
  // `extents`: those within `max_width` at least, how many into `fitting`.
  // The run holds no tab, and is as shown: markers left out, U+001E and
  // U+001F as their ShownUnit. False when it cannot be measured.
  virtual bool PrefixExtents(std::u16string_view run, int max_width, int& fitting,
                             int* extents) = 0;

  // The width of `unit` drawn alone.
  virtual int UnitWidth(char16_t unit) = 0;

  // The width of `run`, a line as the notice draws it: tabs to the next tab
  // stop, "&" a marker (one that ends the run drawn), U+001E and U+001F as
  // their ShownUnit.
  virtual int DrawnWidth(std::u16string_view run) = 0;

 protected:
  ~TextMeasure() = default;
};

// DrawText's markers besides "&", left from old Far East systems.
constexpr bool IsOldMarker(char16_t c) {
  return static_cast<unsigned>(c) - 0x1e < 2;
}
// Drawn in their place: a control character DrawText takes as it is, which a
// font draws as it draws every control character.
constexpr char16_t kControlStandIn = 0x1a;
constexpr char16_t ShownUnit(char16_t c) {
  return IsOldMarker(c) ? kControlStandIn : c;
}

// Where a line starts in the text, how many UTF-16 units it shows, and
// whether it was fitted from the characters' widths (and so can be drawn by
// them: MessageLayout::CharacterWidth).
struct MessageLine {
  std::size_t start;
  std::size_t length;
  bool by_character_widths = false;
};

class MessageLayout {
 public:
  // How lines are fitted. kByCharacterWidths: from the characters' widths
  // where the line's characters are modelled, else by runs (the notice's
  // way). kByRuns: by runs throughout. kBySystem: every measure a DrawnWidth,
  // in a search by halves, what the other ways are held to.
  enum class Measuring { kByCharacterWidths, kByRuns, kBySystem };

  // Lays `text` out within `wrap_width`. The text and the measure are only
  // used during the call; the text must outlive this object.
  Status LayOut(TextMeasure& measure, std::u16string_view text, int wrap_width,
                Measuring measuring = Measuring::kByCharacterWidths);

  std::u16string_view text() const { return text_; }
  const Array<MessageLine>& lines() const { return lines_; }
  // The widest line's width, as drawn.
  int widest() const { return widest_; }
  int line_height() const { return line_height_; }
  int tab_width() const { return tab_width_; }
  // The advance of `c` where a line fitted by the characters' widths shows
  // it (a tab goes to the next tab stop instead).
  int CharacterWidth(char16_t c) const { return character_widths_[c]; }

 private:
  // Where a line that does not hold its paragraph's rest ends: the units it
  // takes, those it shows, and their width (-1: not measured yet).
  struct Break {
    std::size_t length = 0;
    std::size_t shown = 0;
    int width = -1;
  };

  bool ReadWidths(TextMeasure& measure, char16_t c);
  std::size_t ParagraphEnd(std::size_t start) const;
  Status LayOutParagraph(TextMeasure& measure, std::size_t start, std::size_t end);
  Break BreakAtBlank(TextMeasure& measure, std::size_t start, std::size_t fit,
                     std::size_t end) const;
  Break BreakInWord(TextMeasure& measure, std::size_t start, std::size_t fit,
                    std::size_t end) const;
  std::size_t PreviousBreak(std::size_t start, std::size_t length) const;
  std::size_t CharacterSize(std::size_t at, std::size_t end) const;
  std::size_t LastBlank(std::size_t start, std::size_t limit, std::size_t end) const;
  std::size_t LastCharacterStart(std::size_t start, std::size_t length) const;
  std::size_t ShownLength(std::size_t start, std::size_t length) const;
  int Width(TextMeasure& measure, std::size_t start, std::size_t length) const;
  std::size_t FitByCharacterWidths(TextMeasure& measure, std::size_t start, std::size_t candidates,
                                   std::size_t end);
  std::size_t FitByRuns(TextMeasure& measure, std::size_t start, std::size_t candidates,
                        std::size_t end);
  int SingleUnitWidth(TextMeasure& measure, char16_t unit);
  std::size_t FittingLength(TextMeasure& measure, std::size_t start, std::size_t end);
  Status MakeRoom(std::size_t candidates);
  std::size_t FitCandidates(TextMeasure& measure, std::size_t start, std::size_t candidates,
                            std::size_t end);
  bool EndsWithMarker(std::size_t start, std::size_t length) const;

  std::u16string_view text_;
  Measuring measuring_ = Measuring::kByCharacterWidths;
  int wrap_width_ = 1;
  int line_height_ = 0;
  int widest_ = 0;
  // How many units a line is fitted from at first: as many characters as
  // the narrowest fits, each with a marker.
  std::size_t longest_fit_ = 0;
  bool by_character_widths_ = false;
  // The widths of the characters, read in blocks of 256 as the text comes to
  // them; kSystemMeasured for those the widths do not model.
  static constexpr std::size_t kModelledEnd = 0x10000;
  static constexpr int kUnread = -1;
  static constexpr int kSystemMeasured = -2;
  Array<int> character_widths_;
  // The widths of the runs from `widths_start_` of up to `widths_known_`
  // units, "&" at their end left out, and the last blank among them (0 for
  // none): found while fitting a line.
  Array<int> prefix_widths_;
  std::size_t widths_start_ = SIZE_MAX;
  std::size_t widths_known_ = 0;
  std::size_t last_blank_ = 0;
  // What FitByRuns measures with: a run as drawn, where each of its units
  // lies in the text, and the width of each of its prefixes.
  Array<char16_t> shown_units_;
  Array<std::size_t> shown_at_;
  Array<int> extents_;
  // The widths of runs of a single unit, as measured.
  struct SingleWidth {
    char16_t unit;
    int width;  // -1: none yet
  };
  SingleWidth single_widths_[64];
  std::size_t last_runs_fit_ = 0;
  bool fitted_by_character_widths_ = false;
  // Where the line being fitted first holds a character the widths do not
  // model, when it was fitted otherwise.
  std::size_t modelled_end_ = 0;
  int ampersand_width_ = 0;
  int tab_width_ = 1;
  Array<MessageLine> lines_;
};

}  // namespace tovrel
