/*
 * Copies the path so TitleInProgramPath can lower-case it in place, then copies the title's slice
 * out on its own.
 */
#include "notice_text/application_title.h"

namespace tovrel {

Result<OwnedText> TitleFromProgramPath(std::string_view path, char separator,
                                       LowerCaseRule lower_case) {
  auto copy = OwnedText::Copy(path);
  if (!copy.ok()) return copy;
  return OwnedText::Copy(TitleInProgramPath(copy->data(), copy->size(), separator, lower_case));
}

}  // namespace tovrel
