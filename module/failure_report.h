// Where the reason for a failure the host cannot see goes: on Windows, the
// debugger's output (what a debugger or a debug-output viewer shows); on
// Linux nowhere, beyond the one line a load that failed writes on standard
// error. The module keeps no log.
#pragma once

#include <string_view>

namespace tovrel {

// Says that `what_failed` ("load", "call") failed, and why.
void ReportFailure(std::string_view what_failed, std::string_view reason) noexcept;

}  // namespace tovrel
