// The keys a notice's modal loop handles itself, before the dialog manager
// sees them.
#pragma once

#include <windows.h>

namespace tovrel {

// Enter and Esc dismiss only on their own: with Shift, Ctrl or Alt held they
// do nothing (the dialog manager itself would not check).
bool IsIgnoredDismissKey(HWND dialog, const MSG& message);

// Ctrl+C and Ctrl+Insert on the notice copy it, as on the system's message
// boxes. Ctrl with Alt is AltGr on many keyboards, which types instead.
bool IsCopyKey(HWND dialog, const MSG& message);

}  // namespace tovrel
