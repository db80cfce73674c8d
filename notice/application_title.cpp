/*
 * Turns a program path into a notice title: drops the directory, cuts at the first full stop, then
 * lower-cases every character after the first.
 */
#include "notice/application_title.h"

namespace tovrel {

void LowerCaseAscii(char* characters, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (characters[i] >= 'A' && characters[i] <= 'Z') characters[i] += 'a' - 'A';
  }
}

Result<OwnedText> TitleFromProgramPath(std::string_view path, char separator,
                                       LowerCaseRule lower_case) {
  if (const auto last = path.rfind(separator); last != std::string_view::npos) {
    path.remove_prefix(last + 1);
  }
  // The first full stop, not the last: "MY.HOST.EXE" keeps only "MY".
  if (const auto stop = path.find('.'); stop != std::string_view::npos) {
    path.remove_suffix(path.size() - stop);
  }
  auto title = OwnedText::Copy(path);
  if (title.ok() && title->size() > 1) lower_case(title->data() + 1, title->size() - 1);
  return title;
}

}  // namespace tovrel
