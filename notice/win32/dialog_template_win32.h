// The notice's dialog as the system makes it: an in-memory template, the
// styles of its window, and the controls added to it.
#pragma once

#include <windows.h>

namespace tovrel {

// An in-memory dialog template with no controls and no font: the dialog
// class gives default-button and close handling; we add and size the rest.
struct alignas(4) NoticeTemplate {
  DLGTEMPLATE header;
  WORD menu = 0;
  WORD window_class = 0;
  WORD title = 0;
};

constexpr DWORD kNoticeStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kNoticeExStyle = WS_EX_DLGMODALFRAME;

// The control, or null when it cannot be made.
HWND AddControl(HWND dialog, const wchar_t* window_class, const wchar_t* text, DWORD style, int id,
                const RECT& at, HFONT font);

}  // namespace tovrel
