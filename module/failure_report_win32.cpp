#include <windows.h>

#include <algorithm>

#include "module/failure_report.h"

namespace tovrel {

// The texts are the module's own, in ASCII: widened a byte at a time.
void ReportFailure(std::string_view what_failed, std::string_view reason) noexcept {
  wchar_t line[256];
  wchar_t* at = line;
  wchar_t* const end = line + std::size(line) - 2;
  for (const std::string_view piece :
       {std::string_view("tovrel_plugin: "), what_failed, std::string_view(" failed: "), reason}) {
    for (const char c : piece) {
      if (at == end) break;
      *at++ = static_cast<unsigned char>(c);
    }
  }
  *at++ = L'\n';
  *at = L'\0';
  ::OutputDebugStringW(line);
}

}  // namespace tovrel
