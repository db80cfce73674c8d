// The milliseconds of the monotonic clock: deadlines and work done in slices.
#pragma once

#include <time.h>

namespace tovrel {

inline long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

}  // namespace tovrel
