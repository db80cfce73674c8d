// The notice's sizes: the system's DPI functions where it has them, the
// message font, the wrap width, the dialog's margins and button, and its
// place on the screen.
#pragma once

#include <windows.h>

namespace tovrel {

// The run-time functions of newer Windows for laying a window out for the
// DPI of its monitor, looked up once: the module loads on systems without
// them too.
class DpiFunctions {
 public:
  DpiFunctions();

  // The DPI of the monitor `window` is on when the calling thread is
  // per-monitor aware; 0 otherwise (the system's DPI and metrics hold).
  UINT MonitorDpi(HWND window) const;

  // The system's message font, as the user has set it, for `dpi` (0: the
  // system's DPI).
  bool MessageFont(UINT dpi, LOGFONTW& font) const;

  // The window size for a client area of `client`.
  SIZE Frame(SIZE client, DWORD style, DWORD ex_style, UINT dpi) const;

 private:
  template <typename Function>
  static void Find(HMODULE module, const char* name, Function& function);

  bool Parameters(UINT dpi, NONCLIENTMETRICSW& metrics) const;

  DPI_AWARENESS_CONTEXT(WINAPI* thread_context_)() = nullptr;
  DPI_AWARENESS(WINAPI* awareness_)(DPI_AWARENESS_CONTEXT) = nullptr;
  UINT(WINAPI* window_dpi_)(HWND) = nullptr;
  BOOL(WINAPI* parameters_for_dpi_)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
  BOOL(WINAPI* frame_for_dpi_)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
};

// The dialog's client area and where its message and its button go in it.
struct DialogLayout {
  SIZE client;
  RECT message;
  RECT button;
};

// The half of the primary screen's width that a message wraps within.
int WrapWidth();

// The layout around a message of `message`'s size, from the font selected
// into `dc`.
DialogLayout MeasureDialog(HDC dc, SIZE message);

// Centred on the primary screen, never above or left of its edges.
POINT PlaceOnScreen(SIZE window);

}  // namespace tovrel
