// How the host's program file becomes the title of the module's notices.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/owned_text.h"

namespace tovrel {

// Lower-cases `length` characters in place, by a platform's rule.
template <typename Char>
using LowerCaseUnits = void (*)(Char* characters, std::size_t length);
using LowerCaseRule = LowerCaseUnits<char>;

// A..Z to a..z; every other unit stays.
template <typename Char>
void LowerCaseAscii(Char* characters, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (characters[i] >= 'A' && characters[i] <= 'Z') characters[i] += 'a' - 'A';
  }
}

// The title made in place in the program file's path, `length` units of
// bytes (Linux) or UTF-16 (Windows) at `path`: the part after its last
// `separator`, cut at its first full stop, with every character after the
// first lower-cased by `lower_case`. The rule works on characters: a
// separator or full stop is a whole unit, and in UTF-16 a surrogate pair is
// one character. Returns where the title lies in `path`.
template <typename Char>
std::basic_string_view<Char> TitleInProgramPath(Char* path, std::size_t length, Char separator,
                                                LowerCaseUnits<Char> lower_case) {
  std::basic_string_view<Char> title(path, length);
  if (const auto last = title.rfind(separator); last != title.npos) title.remove_prefix(last + 1);
  if (const auto stop = title.find(Char{'.'}); stop != title.npos) title = title.substr(0, stop);
  std::size_t first = title.empty() ? 0 : 1;
  if constexpr (sizeof(Char) == 2) {
    if (title.size() >= 2 && (title[0] & 0xfc00) == 0xd800 && (title[1] & 0xfc00) == 0xdc00) {
      first = 2;
    }
  }
  if (title.size() > first) {
    lower_case(path + (title.data() - path) + first, title.size() - first);
  }
  return title;
}

// The title from a path of bytes, by TitleInProgramPath: "C:\\Apps\\HostApp.exe"
// gives "Hostapp", "MY.HOST.EXE" gives "My".
Result<OwnedText> TitleFromProgramPath(std::string_view path, char separator,
                                       LowerCaseRule lower_case = LowerCaseAscii<char>);

// The title of the process the module lives in, from its program file (never
// the module's own file); empty when the program file cannot be named. On
// Windows it is UTF-16 made into UTF-8; elsewhere the file name's bytes.
Result<OwnedText> ProgramTitle();

}  // namespace tovrel
