/*
 * Lets ShortLock's spin loop yield through sched_yield on POSIX.
 */
#include <sched.h>

#include "short_lock.h"

namespace tovrel {

void YieldThread() noexcept {
  ::sched_yield();
}

}  // namespace tovrel
