// The notice's message as the notice window shows it: laid out by
// MessageLayout (notice/message_layout.h) with the measures of the font
// selected into a device context, and drawn by the module itself. The
// system's DrawText lays a message out in one call too, but its cost grows
// with the text's length times its line count; this layout is linear in the
// text, and a repaint draws only the lines it has to.
//
// DrawText draws the lines. A system may draw a font's glyphs at advances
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
#include "base/status.h"
#include "notice/message_layout.h"

namespace tovrel {

class MessageText {
 public:
  // Lays `text` out with the font selected into `dc`, within `wrap_width`
  // with the glyphs' overhangs. The text must outlive this object.
  Status LayOut(HDC dc, std::wstring_view text, int wrap_width);

  // The size of the laid-out message: its widest line as drawn, with room
  // for the glyphs' overhangs on either side, and one line height per line
  // (one line for an empty message).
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
  // Test seam: the layout tests compare the lines, measured each way, with
  // the system's own.
  friend struct MessageTextSeam;

  Status LayOut(HDC dc, std::wstring_view text, int wrap_width, MessageLayout::Measuring measuring);
  Status FindDrawnWidths(HDC dc);
  int DrawnWidth(HDC dc, std::size_t line) const;
  int DrawnAdvance(HDC dc, char16_t c) const;
  void DrawByCharacterWidths(HDC dc, const MessageLine& line, POINT origin,
                             bool hide_markers) const;

  MessageLayout layout_;
  int wrap_width_ = 0;
  Overhangs overhangs_;
  // How wide DrawText draws each line fitted from the characters' widths
  // (kNotFound for the others, and for those not drawn or needed yet), and
  // the widest found while laying out.
  static constexpr int kNotFound = -1;
  mutable Array<int> drawn_widths_;
  int widest_drawn_ = 0;
  // The advance of each of the font's own characters as the system draws it
  // (-1: not read yet).
  static constexpr std::size_t kFontsOwnEnd = 0x2150;
  mutable Array<std::int16_t> drawn_advances_;
};

}  // namespace tovrel
