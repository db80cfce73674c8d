/*
 * Checks a message taken from the thread's queue before the dialog manager sees it; only key-downs
 * aimed at the notice or one of its controls count.
 */
#include "notice/win32/notice_keys_win32.h"

#include <windows.h>

namespace tovrel {
namespace {

bool ModifierHeld() {
  // A negative GetKeyState means the key was down as of the message last taken from the queue.
  return ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0;
}

}  // namespace

bool IsIgnoredDismissKey(HWND dialog, const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  if (message.wParam != VK_RETURN && message.wParam != VK_ESCAPE) return false;
  if (message.hwnd != dialog && !::IsChild(dialog, message.hwnd)) return false;
  return ModifierHeld();
}

bool IsCopyKey(HWND dialog, const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.wParam != 'C' && message.wParam != VK_INSERT) return false;
  if (message.hwnd != dialog && !::IsChild(dialog, message.hwnd)) return false;
  return ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_MENU) >= 0;
}

}  // namespace tovrel
