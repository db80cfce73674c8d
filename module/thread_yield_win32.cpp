/*
 * Lets ShortLock's spin loop yield through SwitchToThread on Windows.
 */
#include <windows.h>

#include "short_lock.h"

namespace tovrel {

void YieldThread() noexcept {
  ::SwitchToThread();
}

}  // namespace tovrel
