#include "application_title.h"

#include <algorithm>

namespace tovrel {

std::string_view ProgramStem(std::string_view path, char separator) {
  if (const auto last = path.rfind(separator); last != std::string_view::npos) {
    path.remove_prefix(last + 1);
  }
  if (const auto stop = path.find('.'); stop != std::string_view::npos) {
    path.remove_suffix(path.size() - stop);
  }
  return path;
}

Result<OwnedText> TitleFromProgramPath(std::string_view path, char separator) {
  auto title = OwnedText::Copy(ProgramStem(path, separator));
  if (!title.ok() || title->empty()) return title;
  std::transform(title->data() + 1, title->data() + title->size(), title->data() + 1, [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return title;
}

}  // namespace tovrel
