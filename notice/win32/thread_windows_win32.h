// What a notice does to the calling thread's and the process's other
// windows: the mouse capture cancelled, the thread's windows disabled while
// it shows, and whether it must stay above a topmost window of the host.
#pragma once

#include <windows.h>

#include "base/array.h"

namespace tovrel {

void CancelMouseCapture();

// Disables the calling thread's visible, enabled top-level windows for the
// life of a notice and enables again exactly those that still exist.
class ThreadWindowsDisabled {
 public:
  explicit ThreadWindowsDisabled(HWND notice) : notice_(notice) {}
  ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
  ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;
  ~ThreadWindowsDisabled() { Restore(); }

  // Disables nothing when the windows cannot all be noted.
  Status Disable();

  void Restore();

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM self_pointer);

  HWND notice_;
  Array<HWND> windows_;
  Status collected_ = Status::Done();
};

// Whether a visible window of this process, on any of its threads, other
// than `notice` stays above the others.
bool ProcessHasTopmostWindow(HWND notice);

}  // namespace tovrel
