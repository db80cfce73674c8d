#include <windows.h>

#include "base/array.h"
#include "notice_text/application_title.h"

namespace tovrel {
namespace {

// Lower case by the system's rule for characters.
void LowerCaseCharacters(wchar_t* characters, std::size_t length) {
  ::CharLowerBuffW(characters, static_cast<DWORD>(length));
}

}  // namespace

Result<OwnedText> ProgramTitle() {
  // The process's program file (never this module's) as the system names it,
  // in UTF-16, read whole however long: no code page stands between the
  // file's name and its characters.
  Array<wchar_t> path;
  DWORD length = 0;
  for (std::size_t room = MAX_PATH;; room = GrownCapacity(room, room + 1)) {
    if (room > MAXDWORD) return OutOfMemory();
    if (auto grown = path.Resize(room); !grown.ok()) return grown;
    length = ::GetModuleFileNameW(nullptr, path.begin(), static_cast<DWORD>(room));
    if (length == 0) return OwnedText{};
    if (length < room) break;
  }
  const std::wstring_view title =
      TitleInProgramPath(path.begin(), length, L'\\', LowerCaseUnits<wchar_t>{LowerCaseCharacters});
  if (title.empty()) return OwnedText{};
  // Kept as UTF-8, which holds every character of the name whatever the
  // host's code page.
  const int units = static_cast<int>(title.size());
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, title.data(), units, nullptr, 0, nullptr, nullptr);
  Result<OwnedText> text;
  if (auto room = text->Resize(static_cast<std::size_t>(bytes)); !room.ok()) return room;
  ::WideCharToMultiByte(CP_UTF8, 0, title.data(), units, text->data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace tovrel
