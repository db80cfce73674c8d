// A C++ host of the interface, compiled against the installed headers alone.
#include <plugin_abi.h>

#include <cstddef>

std::size_t CountEntryPoints() {
  return tovrel::host::kEntryPoints.size();
}

int CallTag(tovrel::host::ParseTagFn parse_tag) {
  char result[8];
  return parse_tag("tag", 0, result);
}
