// The module's one memory manager, for its whole life: every block it takes
// comes from here and goes back here, on every platform. Nothing here throws;
// no memory is a null block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tovrel {

// A block of at least `size` bytes (size > 0), or null when none is left.
void* AllocateBlock(std::size_t size) noexcept;

// Gives back a block that AllocateBlock gave out; null is ignored.
void ReleaseBlock(void* block) noexcept;

// How much room to grow to for at least `needed`: at least double what there
// is, so that appending one by one stays linear.
constexpr std::size_t GrownCapacity(std::size_t capacity, std::size_t needed) {
  const std::size_t doubled = capacity > SIZE_MAX / 4 ? SIZE_MAX / 2 : 2 * capacity;
  return std::max({needed, doubled, std::size_t{8}});
}

}  // namespace tovrel
