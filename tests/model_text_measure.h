// A model font for the notice's message layout, measured as the system
// measures the Windows notice's lines: every unit has an advance of its own
// (combining marks and a few format and control characters none), except
// that two Arabic letters side by side within a run draw a pixel narrower
// than apart, as joined letters may. The font's own widths (what the layout
// reads for whole blocks) agree with the drawn ones only for the characters
// it has glyphs of: the rest the system takes from another font. U+001E and
// U+001F draw as wide as anything, but never as their stand-in, so that a
// measure of them rather than of what the notice draws shows.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "notice/message_layout.h"

namespace tovrel::testing {

class ModelTextMeasure final : public TextMeasure {
 public:
  // `seed` varies the advances; `tab_width` 0 or less is a font whose
  // average width gives no tab stops (the layout takes 1); without
  // `font_widths` the font gives no widths of its own.
  ModelTextMeasure(std::uint32_t seed, int tab_width, bool font_widths)
      : seed_(seed), tab_width_(tab_width), font_widths_(font_widths) {}

  FontMetrics Metrics() override { return {16, tab_width_}; }

  bool FontWidths(char16_t first, int* widths) override {
    if (!font_widths_) return false;
    for (unsigned i = 0; i < 256; ++i) {
      const auto unit = static_cast<char16_t>(first + i);
      // Glyphs from another font; marks that the font gives an advance but
      // the system draws over the character before.
      const bool borrowed = (unit >= 0x0590 && unit < 0x1e00) || IsMark(unit);
      widths[i] = Advance(unit) + (borrowed ? 3 : 0);
    }
    return true;
  }

  bool PrefixExtents(std::u16string_view run, int max_width, int& fitting, int* extents) override {
    fitting = 0;
    int width = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      // What the layout hands over is drawn as it stands: no tab, and no
      // marker it meant to leave out (those never come in blocks).
      if (run[i] == u'\t' || IsOldMarker(run[i])) std::abort();
      width += Advance(run[i]) - (i > 0 && Joins(run[i - 1], run[i]) ? 1 : 0);
      extents[i] = width;
      if (width <= max_width && fitting == static_cast<int>(i)) ++fitting;
    }
    return true;
  }

  int UnitWidth(char16_t unit) override { return Advance(unit); }

  // A line as DrawText draws it: "&" left out before the character it marks
  // ("&&" one "&"), an "&" that ends the line drawn; the old markers as
  // their stand-in; tabs to the next stop, the runs between them each
  // measured as a whole.
  int DrawnWidth(std::u16string_view line) override {
    std::u16string shown;
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (line[at] == u'&' && at + 1 < line.size()) ++at;
      shown += ShownUnit(line[at]);
    }
    const int tab_width = tab_width_ > 0 ? tab_width_ : 1;
    int width = 0;
    char16_t previous = u'\t';
    for (const char16_t unit : shown) {
      if (unit == u'\t') {
        width = (width / tab_width + 1) * tab_width;
      } else {
        width += Advance(unit) - (Joins(previous, unit) ? 1 : 0);
      }
      previous = unit;
    }
    return width;
  }

  // The advance of `unit` drawn alone.
  int Advance(char16_t unit) const {
    if (IsMark(unit) || (unit >= 0x200b && unit <= 0x200f) || unit <= 0x0003) return 0;
    const std::uint32_t mixed = (unit ^ seed_) * 0x9e3779b1u;
    if (IsOldMarker(unit)) return Advance(kControlStandIn) + 1 + (mixed >> 30);
    if (IsArabicLetter(unit)) return 2 + (mixed >> 29);
    return 1 + static_cast<int>((mixed >> 24) % (3 + seed_ % 13));
  }

 private:
  static bool IsMark(char16_t unit) {
    return (unit >= 0x0300 && unit <= 0x036f) || (unit >= 0x20d0 && unit <= 0x20ff) ||
           (unit >= 0xfe00 && unit <= 0xfe0f);
  }
  static bool IsArabicLetter(char16_t unit) { return unit >= 0x0620 && unit <= 0x064a; }
  static bool Joins(char16_t before, char16_t unit) {
    return IsArabicLetter(before) && IsArabicLetter(unit);
  }

  std::uint32_t seed_;
  int tab_width_;
  bool font_widths_;
};

}  // namespace tovrel::testing
