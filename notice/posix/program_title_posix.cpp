#include <unistd.h>

#include "notice/application_title.h"

namespace tovrel {

// /proc/self/exe names the host's program file, not this module's.
Result<OwnedText> ProgramTitle() {
  const auto path = ReadWholeText(256, [](char* buffer, std::size_t room) {
    return ::readlink("/proc/self/exe", buffer, room);
  });
  if (!path.ok()) return path.status();
  return TitleFromProgramPath(path->view(), '/');
}

}  // namespace tovrel
