// The notice's message, laid out and drawn by the module itself: word wrap
// within a width, line breaks and tabs honoured, "&" a marker. The system's
// DrawText does the same in one call, but its cost grows with the text's
// length times its line count; this layout is linear in the text, and a
// repaint draws only the lines it has to.
//
// Lines are measured as DrawText measures a single line. Under a single-byte
// code page the module measures them itself from the font's character
// widths, tab stops and markers, which gives the same figures without a
// system call per line; under a double-byte code page the system measures.
#pragma once

#include <windows.h>

#include <string_view>

#include "base/owned.h"

namespace tovrel {

class MessageText {
 public:
  // Lays `text` out with the font selected into `dc`. The text must outlive
  // this object. Character widths are used where the code page allows.
  Status LayOut(HDC dc, std::string_view text, int wrap_width);

  // The size of the laid-out message: its widest line, and one line height
  // per line (one line for an empty message).
  SIZE Extent() const;

  // Draws the lines that meet the clip box of `dc`, the first line at the
  // top of `area`.
  void Draw(HDC dc, const RECT& area, bool hide_markers) const;

 private:
  // Test seam: the layout tests compare the lines, measured both ways, with
  // the system's own.
  friend struct MessageTextSeam;

  enum class Measuring { kByCharacterWidths, kBySystem };

  // Where each line's bytes start in the text, and how many it shows.
  struct Line {
    std::size_t start;
    std::size_t length;
  };

  // Where a line that does not hold its paragraph's rest ends: the bytes it
  // takes, those it shows, and their width (-1: not measured yet).
  struct Break {
    std::size_t length = 0;
    std::size_t shown = 0;
    int width = -1;
  };

  Status LayOut(HDC dc, std::string_view text, int wrap_width, Measuring measuring);
  Status LayOutParagraph(HDC dc, std::size_t start, std::size_t end);
  Break BreakAtBlank(HDC dc, std::size_t start, std::size_t fit, std::size_t end) const;
  Break BreakInWord(HDC dc, std::size_t start, std::size_t fit, std::size_t end) const;
  std::size_t CharacterSize(std::size_t at, std::size_t end) const;
  std::size_t LastBlank(std::size_t start, std::size_t limit, std::size_t end) const;
  std::size_t LastCharacterStart(std::size_t start, std::size_t length, std::size_t end) const;
  std::size_t ShownLength(std::size_t start, std::size_t length, std::size_t end) const;
  int Width(HDC dc, std::size_t start, std::size_t length) const;
  int WidthFromCharacters(std::size_t start, std::size_t length) const;
  std::size_t FittingLength(HDC dc, std::size_t start, std::size_t end) const;

  std::string_view text_;
  int wrap_width_ = 1;
  int line_height_ = 0;
  int widest_ = 0;
  std::size_t longest_fit_ = 0;  // no line can hold more characters than this
  bool double_byte_ = false;
  bool by_character_widths_ = false;
  INT character_widths_[256] = {};
  int tab_width_ = 1;
  Array<Line> lines_;
};

}  // namespace tovrel
