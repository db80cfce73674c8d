// The title rule on any program path, for both separators: the title is the
// path's part after its last separator up to its first full stop, the same
// characters but for the case of those after the first, with no separator
// and no full stop in it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "notice_text/application_title.h"

namespace {

void Require(bool promise, const char* what) {
  if (!promise) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

char Folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  for (const char separator : {'/', '\\'}) {
    const auto title = tovrel::TitleFromProgramPath(path, separator);
    Require(title.ok(), "a title for every path");
    std::string_view name = path;
    if (const auto last = name.rfind(separator); last != name.npos) name.remove_prefix(last + 1);
    name = name.substr(0, name.find('.'));
    const std::string_view made = title->view();
    Require(made.size() == name.size(), "the title is the name before its first full stop");
    for (std::size_t i = 0; i < made.size(); ++i) {
      Require(i == 0 ? made[i] == name[i] : made[i] == Folded(name[i]),
              "the first character kept, the others lower-cased");
    }
  }
  return 0;
}
