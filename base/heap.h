// The module's one memory manager, for its whole life: every block it takes
// comes from here and goes back here, on every platform. Nothing here throws;
// no memory is a null block.
#pragma once

#include <cstddef>

namespace tovrel {

// A block of at least `size` bytes (size > 0), or null when none is left.
void* AllocateBlock(std::size_t size) noexcept;

// Gives back a block that AllocateBlock gave out; null is ignored.
void ReleaseBlock(void* block) noexcept;

}  // namespace tovrel
