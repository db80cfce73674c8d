// The widths of characters in the notice's font, in Pango units, each
// measured once, alone: ASCII in a table, the rest in an open-addressed one.
// Measured alone, a character is as wide as it is within a line or wider
// (kerning and joining bring characters closer), so lines measured so never
// come out wider when drawn. Marks and other characters of no width of their
// own take none.
//
// A character of the font itself is measured from its glyph. One that the
// toolkit would take from another font is laid out to be measured, which
// makes the toolkit look for that font and keep what it found: that is done
// for a few hundred such characters only, and any further one counts as wide
// as the widest of them or two "M", whichever is wider, so that a text of
// every script (or of random bytes) costs no more than one of a few.
#pragma once

#include <pango/pangocairo.h>

#include <cstddef>
#include <cstdint>

#include "base/array.h"
#include "notice_helper/character_measure.h"

namespace tovrel::helper {

class CharacterWidths final : public CharacterMeasure {
 public:
  CharacterWidths() = default;
  CharacterWidths(const CharacterWidths&) = delete;
  CharacterWidths& operator=(const CharacterWidths&) = delete;
  ~CharacterWidths();

  // `layout` (kept, not owned) measures in its font.
  void Start(PangoLayout* layout);

  long WidthOf(std::uint32_t code_point) override;

 private:
  struct Slot {
    std::uint32_t code_point;
    int width;
  };
  static constexpr std::uint32_t kEmpty = 0xffffffff;
  static constexpr int kMostLaidOut = 256;

  static Slot& SlotOf(Array<Slot>& slots, std::uint32_t code_point);
  bool Grow();
  int Measure(std::uint32_t code_point);
  int MeasureOther(std::uint32_t code_point);

  PangoLayout* layout_ = nullptr;
  PangoFont* font_ = nullptr;
  hb_font_t* glyphs_ = nullptr;  // the font's, not owned
  int ascii_[0x80] = {};
  Array<Slot> slots_;
  std::size_t used_ = 0;
  int laid_out_ = 0;
  int widest_other_ = 0;
};

}  // namespace tovrel::helper
