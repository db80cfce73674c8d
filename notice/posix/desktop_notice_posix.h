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

// Shows the notice through the helper and waits until the helper has ended.
// True once the user has acknowledged it (or the helper ended any way after
// its window was shown); false when no window could be shown (no helper, it
// could not start, or it could not open the display).
bool ShowOnDesktop(std::string_view title, std::string_view text);

}  // namespace tovrel
