// What the line breaker needs to know of a font: how wide each character
// is. The window measures with Pango; tests use a model font.
#pragma once

#include <cstdint>

namespace tovrel::helper {

class CharacterMeasure {
 public:
  // The width of `code_point` drawn alone, in the measure's own units; a
  // character of no width of its own (a mark) takes none.
  virtual long WidthOf(std::uint32_t code_point) = 0;

 protected:
  ~CharacterMeasure() = default;
};

}  // namespace tovrel::helper
