// Notices in a window on the user's desktop. The window belongs to a helper
// program of ours, tovrel-notice, beside the module: a GUI toolkit is never
// loaded into the host's process, where it could clash with the host's own.
#pragma once

#include <string_view>

#include "base/owned.h"

namespace tovrel {

inline constexpr char kNoticeHelperName[] = "tovrel-notice";

// Whether the host's environment names a graphical session.
bool HasDesktopSession();

// The absolute real path of the helper beside this module's own file (never
// one found on PATH); empty when the module's file cannot be found. Taken at
// load: a module loaded by a relative path would lose it once the host
// changes directory.
Result<OwnedText> DesktopNoticeProgram();

// Shows the notice through the helper `program` and waits until the helper
// has ended. True once the user has acknowledged it (or the helper ended any
// way after its window was shown); false when no window could be shown (no
// helper, it could not start, could not open the display, or its window was
// not up in time).
bool ShowOnDesktop(const char* program, std::string_view title, std::string_view text);

}  // namespace tovrel
