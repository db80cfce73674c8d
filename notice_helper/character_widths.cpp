/*
 * Gives character widths for line breaking and caches each one: ASCII in a fixed table filled on
 * first use, where -1 means not yet measured, and other characters in a linear-probing hash table
 * kept at most half full. Start must run first; it loads the layout's font, whose HarfBuzz font
 * lets glyphs be measured directly, and sets the fallback width to two 'M'.
 */
#include "notice_helper/character_widths.h"

#include <glib.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace tovrel::helper {

CharacterWidths::~CharacterWidths() {
  if (font_ != nullptr) g_object_unref(font_);
}

void CharacterWidths::Start(PangoLayout* layout) {
  layout_ = layout;
  std::fill(std::begin(ascii_), std::end(ascii_), -1);
  PangoContext* context = pango_layout_get_context(layout);
  font_ = pango_context_load_font(context, pango_context_get_font_description(context));
  glyphs_ = font_ != nullptr ? pango_font_get_hb_font(font_) : nullptr;
  widest_other_ = 2 * static_cast<int>(WidthOf('M'));
}

long CharacterWidths::WidthOf(std::uint32_t code_point) {
  if (code_point < 0x80) {
    int& width = ascii_[code_point];
    if (width < 0) width = Measure(code_point);
    return width;
  }
  if (g_unichar_ismark(code_point) || g_unichar_iszerowidth(code_point)) return 0;
  // On an empty table 2 > 0 forces the first Grow, to 256 slots; with 256 slots the table grows
  // once 128 are used, which keeps an empty slot for SlotOf's probe to stop at. If growing fails,
  // the fallback width is returned.
  if (2 * (used_ + 1) > slots_.size() && !Grow()) return widest_other_;
  Slot& slot = SlotOf(slots_, code_point);
  if (slot.code_point == kEmpty) {
    slot = {code_point, MeasureOther(code_point)};
    ++used_;
  }
  return slot.width;
}

CharacterWidths::Slot& CharacterWidths::SlotOf(Array<Slot>& slots, std::uint32_t code_point) {
  const std::size_t mask = slots.size() - 1;
  // A multiplicative hash; the mask needs a power-of-two size, which Grow keeps by starting at 256
  // and doubling.
  std::size_t at = (code_point * 0x9e3779b1u >> 11) & mask;
  while (slots[at].code_point != kEmpty && slots[at].code_point != code_point) {
    at = (at + 1) & mask;
  }
  return slots[at];
}

bool CharacterWidths::Grow() {
  Array<Slot> bigger;
  if (!bigger.Resize(std::max<std::size_t>(256, 2 * slots_.size())).ok()) return false;
  for (Slot& slot : bigger) slot.code_point = kEmpty;
  for (const Slot& slot : slots_) {
    if (slot.code_point != kEmpty) SlotOf(bigger, slot.code_point) = slot;
  }
  slots_ = std::move(bigger);
  return true;
}

int CharacterWidths::Measure(std::uint32_t code_point) {
  char utf8[8];
  const int length = g_unichar_to_utf8(code_point, utf8);
  pango_layout_set_text(layout_, utf8, length);
  int width = 0;
  pango_layout_get_size(layout_, &width, nullptr);
  return width;
}

int CharacterWidths::MeasureOther(std::uint32_t code_point) {
  hb_codepoint_t glyph = 0;
  if (glyphs_ != nullptr && hb_font_get_nominal_glyph(glyphs_, code_point, &glyph)) {
    PangoRectangle logical{};
    pango_font_get_glyph_extents(font_, glyph, nullptr, &logical);
    // Drawn, a glyph's advance is rounded to whole pixels: up, at most.
    return (logical.width + PANGO_SCALE - 1) / PANGO_SCALE * PANGO_SCALE;
  }
  // After 256 characters have been laid out, further ones take the fallback width without a
  // layout.
  if (laid_out_ == kMostLaidOut) return widest_other_;
  ++laid_out_;
  const int width = Measure(code_point);
  widest_other_ = std::max(widest_other_, width);
  return width;
}

}  // namespace tovrel::helper
