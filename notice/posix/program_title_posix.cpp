#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "notice_text/application_title.h"

namespace tovrel {
namespace {

// The kernel marks the path of a program file that was replaced or removed
// while it runs (every package upgrade does that) with " (deleted)". The mark
// goes, unless the path with it names the running program itself: a file
// that is really called so.
std::string_view WithoutDeletedMark(const char* path, std::string_view view) {
  constexpr std::string_view kMark = " (deleted)";
  if (!view.ends_with(kMark)) return view;
  struct stat named {};
  struct stat running {};
  if (::stat(path, &named) == 0 && ::stat("/proc/self/exe", &running) == 0 &&
      named.st_dev == running.st_dev && named.st_ino == running.st_ino) {
    return view;
  }
  view.remove_suffix(kMark.size());
  return view;
}

}  // namespace

// /proc/self/exe names the host's program file, not this module's.
Result<OwnedText> ProgramTitle() {
  const auto path = ReadWholeText(256, [](char* buffer, std::size_t room) {
    return ::readlink("/proc/self/exe", buffer, room);
  });
  if (!path.ok()) return path.status();
  return TitleFromProgramPath(WithoutDeletedMark(path->c_str(), path->view()), '/');
}

}  // namespace tovrel
