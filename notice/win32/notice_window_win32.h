// A notice's window: a small dialog of our own (a static for the message, one
// OK button) run by our own modal loop on the calling thread. A dialog-class
// window gives us default/cancel button handling and WM_CLOSE for free, while
// owning the loop lets us keep modifier+Enter/Esc from dismissing it and end
// it on a quit request without swallowing that request.
#pragma once

#include <windows.h>

#include <string_view>

#include "base/status.h"
#include "notice/win32/dialog_metrics_win32.h"
#include "notice/win32/message_text_win32.h"
#include "notice/win32/wide_text_win32.h"
#include "notice/win32/win32_handles.h"

namespace tovrel {

// One notice's window, in the steps of its life: made (hidden), laid out for
// a DPI (again when it moves to a monitor of another DPI), placed, run
// modally, and given back with the thread's windows as they were.
class NoticeWindow {
 public:
  // `caption` is the title, `message` is `text` (in the host's code page),
  // both in UTF-16; all must outlive the window.
  NoticeWindow(std::string_view text, const WideText& caption, const WideText& message)
      : text_(text), caption_(caption), message_(message) {}
  NoticeWindow(const NoticeWindow&) = delete;
  NoticeWindow& operator=(const NoticeWindow&) = delete;

  // The dialog and its controls, not shown yet.
  Status Create();

  // Lays the notice out for the DPI of the monitor it is on, where the host
  // is per-monitor aware, else for the system's. Sizes only.
  Status LayOut();

  // Centred on the primary screen, never above or left of its edges.
  void Place();

  // Shows the notice over the thread's other windows, which it disables
  // meanwhile, and serves the thread's messages until it is dismissed; then
  // hides it and gives the thread its windows back as they were.
  Status Run();

 private:
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam);
  Status LayOut(UINT dpi);
  void DrawMessage(const DRAWITEMSTRUCT& item) const;
  void RunModalLoop();

  std::string_view text_;
  const WideText& caption_;
  const WideText& message_;
  DpiFunctions dpi_functions_;
  // The font outlives the window, which holds it in its controls.
  UniqueFont font_;
  UniqueWindow dialog_;
  HWND message_control_ = nullptr;
  HWND ok_ = nullptr;
  MessageText lines_;
  SIZE size_{};
  bool dismissed_ = false;
};

}  // namespace tovrel
