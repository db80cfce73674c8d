// The C runtime's heap: the host's process has it whatever the host is built
// with, and taking from it pulls nothing of the C++ runtime into the module.
#include "base/heap.h"

#include <cstdlib>

namespace tovrel {

void* AllocateBlock(std::size_t size) noexcept {
  return std::malloc(size);
}

void ReleaseBlock(void* block) noexcept {
  std::free(block);
}

}  // namespace tovrel
