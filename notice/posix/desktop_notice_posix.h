// Notices in a window on the user's desktop. The window belongs to a helper
// program of ours, tovrel-notice, beside the module: a GUI toolkit is never
// loaded into the host's process, where it could clash with the host's own.
#pragma once

#include <string_view>

#include "base/owned_text.h"

namespace tovrel {

// Whether the host's environment names a graphical session.
bool HasDesktopSession();

// The absolute real path of the helper beside this module's own file (never
// one found on PATH); empty when the module's file cannot be found. Taken at
// load: a module loaded by a relative path would lose it once the host
// changes directory.
Result<OwnedText> DesktopNoticeProgram();

enum class DesktopNotice {
  kAcknowledged,    // the user acknowledged the window
  kNotShown,        // no window came up: no helper, it could not start or
                    // open the display, or it was not up in time
  kUnacknowledged,  // the window was up, and the helper ended (killed,
                    // crashed) without the user's acknowledgement
};

// Shows the notice through the helper `program` and waits until the helper
// has ended.
DesktopNotice ShowOnDesktop(const char* program, std::string_view title, std::string_view text);

}  // namespace tovrel
