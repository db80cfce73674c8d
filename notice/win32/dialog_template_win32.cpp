/*
 * Creates a visible child control at the given rectangle, with its ID passed as the menu handle,
 * and sets its font without redrawing.
 */
#include "notice/win32/dialog_template_win32.h"

#include <windows.h>

#include "notice/win32/win32_handles.h"

namespace tovrel {

HWND AddControl(HWND dialog, const wchar_t* window_class, const wchar_t* text, DWORD style, int id,
                const RECT& at, HFONT font) {
  HWND control =
      ::CreateWindowExW(0, window_class, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                        at.right - at.left, at.bottom - at.top, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
  // A control that fails to be made gets no font and comes back as null.
  if (control != nullptr)
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace tovrel
