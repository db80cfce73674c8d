// The notice's message as the notice window shows it: laid out by
// MessageLayout (notice/message_layout.h) with the measures of the font
// selected into a device context, and drawn by the module itself. The
// system's DrawText lays a message out in one call too, but its cost grows
// with the text's length times its line count; this layout is linear in the
// text, and a repaint draws only the lines it has to.
//
// Lines fitted from the characters' widths are drawn glyph by glyph where
// those widths put them. (A system may draw a font's glyphs at advances other
// than those it measures them with: Wine does so for fonts with bitmaps built
// in, a run of "x" then growing by a fifth and running off the message.)
// Other lines DrawText draws, as they may be shaped or reordered.
#pragma once

#include <windows.h>

#include <string_view>

#include "base/status.h"
#include "notice/message_layout.h"

namespace tovrel {

class MessageText {
 public:
  // Lays `text` out with the font selected into `dc`, within `wrap_width`
  // with the glyphs' overhang. The text must outlive this object.
  Status LayOut(HDC dc, std::wstring_view text, int wrap_width);

  // The size of the laid-out message: its widest line and room for a glyph's
  // overhang beside it, and one line height per line (one line for an empty
  // message).
  SIZE Extent() const;

  // Draws the lines that meet the clip box of `dc`, the first line at the
  // top of `area`.
  void Draw(HDC dc, const RECT& area, bool hide_markers) const;

 private:
  // Test seam: the layout tests compare the lines, measured each way, with
  // the system's own.
  friend struct MessageTextSeam;

  Status LayOut(HDC dc, std::wstring_view text, int wrap_width, MessageLayout::Measuring measuring);
  void DrawByCharacterWidths(HDC dc, const MessageLine& line, POINT origin,
                             bool hide_markers) const;

  MessageLayout layout_;
  int overhang_ = 0;
};

}  // namespace tovrel
