#include <windows.h>

#include "notice/application_title.h"

namespace tovrel {
namespace {

// Lower case by the rules of the ANSI code page.
void LowerCaseAnsi(char* characters, std::size_t length) {
  ::CharLowerBuffA(characters, static_cast<DWORD>(length));
}

}  // namespace

Result<OwnedText> ProgramTitle() {
  // The process's program file (never this module's), read whole however long.
  auto path = ReadWholeText(MAX_PATH, [](char* buffer, std::size_t room) {
    return ::GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(room));
  });
  if (!path.ok()) return path.status();
  // The path comes in the character set of the process's file functions:
  // ANSI, unless the process has switched them to OEM.
  if (!path->empty() && !::AreFileApisANSI()) ::OemToCharA(path->data(), path->data());
  return TitleFromProgramPath(path->view(), '\\', LowerCaseAnsi);
}

}  // namespace tovrel
