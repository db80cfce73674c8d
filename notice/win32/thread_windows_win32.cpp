/*
 * Prepares the thread for a modal notice: it drops the mouse capture, disables the thread's
 * visible, enabled windows and later re-enables only those that still exist, and checks every
 * top-level window for a visible topmost one of this process.
 */
#include "notice/win32/thread_windows_win32.h"

#include <windows.h>

namespace tovrel {

void CancelMouseCapture() {
  // WM_CANCELMODE lets the holder end a drag or menu it has under way before the capture goes.
  if (HWND holder = ::GetCapture()) ::SendMessageW(holder, WM_CANCELMODE, 0, 0);
  ::ReleaseCapture();
}

Status ThreadWindowsDisabled::Disable() {
  ::EnumThreadWindows(::GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(this));
  // A failed append stops the enumeration; what was noted is dropped, so nothing is disabled and
  // Restore has nothing to undo.
  if (!collected_.ok()) {
    windows_.Clear();
    return collected_;
  }
  for (HWND window : windows_) ::EnableWindow(window, FALSE);
  return Status::Done();
}

void ThreadWindowsDisabled::Restore() {
  for (HWND window : windows_) {
    if (::IsWindow(window)) ::EnableWindow(window, TRUE);
  }
  windows_.Clear();
}

BOOL CALLBACK ThreadWindowsDisabled::Collect(HWND window, LPARAM self_pointer) {
  auto& self = *reinterpret_cast<ThreadWindowsDisabled*>(self_pointer);
  if (window == self.notice_ || !::IsWindowVisible(window) || !::IsWindowEnabled(window)) {
    return TRUE;
  }
  self.collected_ = self.windows_.Append(window);
  return self.collected_.ok() ? TRUE : FALSE;
}

namespace {

struct TopmostSearch {
  HWND notice;
  DWORD process;
  bool found;
};

BOOL CALLBACK FindTopmost(HWND window, LPARAM search_pointer) {
  auto& search = *reinterpret_cast<TopmostSearch*>(search_pointer);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  // The enumeration stops at the first match, so found ends true only when one was met.
  search.found = window != search.notice && process == search.process &&
                 (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0 &&
                 ::IsWindowVisible(window);
  return search.found ? FALSE : TRUE;
}

}  // namespace

bool ProcessHasTopmostWindow(HWND notice) {
  TopmostSearch search{notice, ::GetCurrentProcessId(), false};
  ::EnumWindows(&FindTopmost, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace tovrel
