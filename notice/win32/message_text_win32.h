// The notice's message, laid out and drawn by the module itself: word wrap
// within a width, line breaks and tabs honoured, "&" a marker. The system's
// DrawText does the same in one call, but its cost grows with the text's
// length times its line count; this layout is linear in the text, and a
// repaint draws only the lines it has to.
//
// The text is UTF-16: a line breaks at blanks, and inside a run only between
// characters (never inside a surrogate pair or before a combining mark).
// U+001E and U+001F are shown as the control characters they are, like any
// other. DrawText may take them for markers of its own (measuring without
// them, and without the character after U+001F): it gets a control character
// it takes as it is in their place, so that what is measured is what is drawn.
// Lines are measured as DrawTextW measures a single line. Where a line holds
// only characters that are drawn one glyph each (alphabetic scripts,
// punctuation, control characters from the font's widths; arrows, signs, CJK
// and Hangul from widths the system gives, from whichever font it takes them),
// the module fits and measures it from those widths, tab stops and markers in
// one pass, which gives the same figures without a system call. Other lines
// it measures as DrawTextW does: each run between tabs, markers left out, in
// one call that gives every prefix's width; tab stops and markers by
// arithmetic. So a line costs a bounded number of calls whatever it holds.
//
// DrawTextW draws the lines. A system may draw a font's glyphs at advances
// other than those it measures them with (Wine does for a font with bitmaps
// built in: "x" is measured 5 pixels and drawn 6), so a line that fits as
// measured can run past the message and its end never be shown. The message
// is made as wide as its lines are drawn, up to the wrap width; a line
// fitted from the characters' widths that would still be drawn wider is
// drawn glyph by glyph where its widths put them instead.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "base/array.h"

namespace tovrel {

class MessageText {
 public:
  // Lays `text` out with the font selected into `dc`, within `wrap_width`
  // with the glyphs' overhangs. The text must outlive this object.
  Status LayOut(HDC dc, std::wstring_view text, int wrap_width);

  // The size of the laid-out message: its widest line with room for the
  // glyphs' overhangs on either side, and one line height per line (one line
  // for an empty message).
  SIZE Extent() const;

  // How far glyphs may reach past their advances, in pixels.
  struct Overhangs {
    int left = 0;
    int right = 0;
  };

  // Draws the lines that meet the clip box of `dc`, the first line at the
  // top of `area`.
  void Draw(HDC dc, const RECT& area, bool hide_markers) const;

 private:
  // Test seam: the layout tests compare the lines, measured both ways, with
  // the system's own.
  friend struct MessageTextSeam;

  enum class Measuring { kByCharacterWidths, kBySystem };

  // Where each line starts in the text, how many UTF-16 units it shows,
  // and, for a line fitted from the characters' widths, how wide DrawText
  // draws it (-1 for other lines).
  struct Line {
    std::size_t start;
    std::size_t length;
    int drawn_width = -1;
  };

  // Where a line that does not hold its paragraph's rest ends: the units it
  // takes, those it shows, and their width (-1: not measured yet).
  struct Break {
    std::size_t length = 0;
    std::size_t shown = 0;
    int width = -1;
  };

  Status LayOut(HDC dc, std::wstring_view text, int wrap_width, Measuring measuring);
  bool ReadWidths(HDC dc, wchar_t c);
  std::size_t ParagraphEnd(std::size_t start) const;
  Status LayOutParagraph(HDC dc, std::size_t start, std::size_t end);
  Break BreakAtBlank(HDC dc, std::size_t start, std::size_t fit, std::size_t end) const;
  Break BreakInWord(HDC dc, std::size_t start, std::size_t fit, std::size_t end) const;
  std::size_t PreviousBreak(std::size_t start, std::size_t length) const;
  std::size_t CharacterSize(std::size_t at, std::size_t end) const;
  std::size_t LastBlank(std::size_t start, std::size_t limit, std::size_t end) const;
  std::size_t LastCharacterStart(std::size_t start, std::size_t length) const;
  std::size_t ShownLength(std::size_t start, std::size_t length) const;
  int Width(HDC dc, std::size_t start, std::size_t length) const;
  void DrawRun(HDC dc, std::size_t start, std::size_t length, RECT& rect, UINT format) const;
  void DrawByCharacterWidths(HDC dc, const Line& line, POINT origin, bool hide_markers) const;
  int DrawnWidth(HDC dc, std::size_t start, std::size_t length);
  int DrawnAdvance(HDC dc, wchar_t c);
  std::size_t FitByCharacterWidths(HDC dc, std::size_t start, std::size_t candidates,
                                   std::size_t end);
  std::size_t FitByRuns(HDC dc, std::size_t start, std::size_t candidates, std::size_t end);
  int SingleUnitWidth(HDC dc, wchar_t unit);
  std::size_t FittingLength(HDC dc, std::size_t start, std::size_t end);
  bool EndsWithMarker(std::size_t start, std::size_t length) const;

  std::wstring_view text_;
  int wrap_width_ = 1;
  int line_height_ = 0;
  int widest_ = 0;
  Overhangs overhangs_;
  std::size_t longest_fit_ = 0;  // no line can hold more characters than this
  bool by_system_ = false;
  bool by_character_widths_ = false;
  // The widths of the characters, read in blocks of 256 as the text comes to
  // them; kSystemMeasured for those the widths do not model.
  static constexpr std::size_t kModelledEnd = 0x10000;
  static constexpr INT kUnread = -2;
  static constexpr INT kSystemMeasured = -1;
  Array<INT> character_widths_;
  // The widths of the runs from `widths_start_` of up to `widths_known_`
  // units, "&" at their end left out, and the last blank among them (0 for
  // none): found while fitting a line.
  Array<int> prefix_widths_;
  std::size_t widths_start_ = SIZE_MAX;
  std::size_t widths_known_ = 0;
  std::size_t last_blank_ = 0;
  // What FitByRuns measures with: a run as drawn, where each of its units
  // lies in the text, and the width of each of its prefixes.
  Array<wchar_t> shown_units_;
  Array<std::size_t> shown_at_;
  Array<int> extents_;
  // The widths of runs of a single unit, as measured.
  struct SingleWidth {
    wchar_t unit;
    int width;  // -1: none yet
  };
  SingleWidth single_widths_[64];
  std::size_t last_runs_fit_ = 0;
  bool fitted_by_character_widths_ = false;
  int ampersand_width_ = 0;
  int tab_width_ = 1;
  Array<Line> lines_;
  // The advance of each of the font's own characters as it is drawn (-1:
  // not read yet), and the widest line as drawn.
  static constexpr std::size_t kFontsOwnEnd = 0x2150;
  Array<std::int16_t> drawn_advances_;
  int widest_drawn_ = 0;
};

}  // namespace tovrel
