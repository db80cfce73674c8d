// Notices in the controlling terminal, acknowledged with Enter.
#pragma once

#include <string_view>

#include "base/status.h"

namespace tovrel {

// Shows the notice in the host's controlling terminal and waits for Enter.
// Fails when there is no terminal, the host is not in its foreground, or the
// terminal ends (Ctrl+D, a hang-up) before the notice was acknowledged.
Status ShowOnTerminal(std::string_view title, std::string_view text);

// Gives the host's terminal mode back from a notice still up on another
// thread (the module is being unloaded while it waits).
void GiveBackTerminalMode() noexcept;

}  // namespace tovrel
