// How the host's program file becomes the title of the module's notices.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/owned_text.h"

namespace tovrel {

// Lower-cases `length` characters in place, by a platform's rule.
using LowerCaseRule = void (*)(char* characters, std::size_t length);

// A..Z to a..z; every other byte stays.
void LowerCaseAscii(char* characters, std::size_t length);

// The part of `path` after its last `separator`, cut at its first full stop,
// with every character after the first lower-cased by `lower_case`:
// "C:\\Apps\\HostApp.exe" gives "Hostapp", "MY.HOST.EXE" gives "My".
Result<OwnedText> TitleFromProgramPath(std::string_view path, char separator,
                                       LowerCaseRule lower_case = LowerCaseAscii);

// The title of the process the module lives in, from its program file (never
// the module's own file); empty when the program file cannot be named.
Result<OwnedText> ProgramTitle();

}  // namespace tovrel
