#include "notice/win32/notice_window_win32.h"

#include <windows.h>

#include <initializer_list>
#include <utility>

#include "notice/win32/common_controls_win32.h"
#include "notice/win32/dialog_template_win32.h"
#include "notice/win32/notice_clipboard_win32.h"
#include "notice/win32/notice_keys_win32.h"
#include "notice/win32/thread_windows_win32.h"

namespace tovrel {
namespace {

constexpr int kMessageId = 100;

}  // namespace

Status NoticeWindow::Create() {
  const CommonControlsContext common_controls;
  NoticeTemplate notice_template{};
  // The system menu (with it the close box) is given once the dialog
  // exists: Wine makes a window's system menu as it creates the window and
  // keeps it when the creation is refused, by a hook of the host's say.
  notice_template.header.style = kNoticeStyle & ~WS_SYSMENU;
  notice_template.header.dwExtendedStyle = kNoticeExStyle;
  dialog_.reset(::CreateDialogIndirectParamW(ThisModule(), &notice_template.header, nullptr,
                                             &Procedure, reinterpret_cast<LPARAM>(this)));
  if (!dialog_) return Status::Failed("cannot create the notice window");
  ::SetWindowLongPtrW(dialog_.get(), GWL_STYLE,
                      ::GetWindowLongPtrW(dialog_.get(), GWL_STYLE) | WS_SYSMENU);
  ::SetWindowPos(dialog_.get(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The static holds the text (for anyone reading the window, screen
  // readers among them) and leaves the drawing to us. The text is set once
  // the static exists rather than passed to its creation: under Wine,
  // creating a window whose name is a megabyte long hands the calling
  // thread back with its XMM6 and XMM7 zeroed, registers the host may hold
  // values in across the call.
  message_control_ =
      AddControl(dialog_.get(), L"STATIC", L"", SS_OWNERDRAW | WS_GROUP, kMessageId, {}, nullptr);
  ok_ = AddControl(dialog_.get(), L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK,
                   {}, nullptr);
  if (message_control_ == nullptr || ok_ == nullptr ||
      !::SetWindowTextW(message_control_, message_.c_str())) {
    return Status::Failed("cannot create the notice's controls");
  }
  ::SetWindowTextW(dialog_.get(), caption_.c_str());
  return Status::Done();
}

Status NoticeWindow::LayOut() {
  return LayOut(dpi_functions_.MonitorDpi(dialog_.get()));
}

void NoticeWindow::Place() {
  const POINT origin = PlaceOnScreen(size_);
  ::SetWindowPos(dialog_.get(), nullptr, origin.x, origin.y, size_.cx, size_.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

Status NoticeWindow::Run() {
  CancelMouseCapture();
  HWND noted_active = ::GetActiveWindow();
  ThreadWindowsDisabled disabled{dialog_.get()};
  if (auto noted = disabled.Disable(); !noted.ok()) return noted;

  // Underline the "&" markers from the start, not only once Alt is pressed.
  ::SendMessageW(dialog_.get(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
  // Above every window of the host: topmost where the host has a topmost
  // window (which would otherwise cover the notice), and only then.
  const bool topmost = ProcessHasTopmostWindow(dialog_.get());
  ::SetWindowPos(dialog_.get(), topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(dialog_.get());
  ::SetActiveWindow(dialog_.get());
  ::SetFocus(ok_);

  RunModalLoop();

  const bool notice_was_active = ::GetActiveWindow() == dialog_.get();
  disabled.Restore();
  if (notice_was_active && noted_active != nullptr && ::IsWindow(noted_active)) {
    ::SetActiveWindow(noted_active);
  }
  if (topmost) {
    ::SetWindowPos(dialog_.get(), HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  ::ShowWindow(dialog_.get(), SW_HIDE);
  return Status::Done();
}

INT_PTR CALLBACK NoticeWindow::Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    return FALSE;  // the focus is placed once the window is shown
  }
  auto* notice = reinterpret_cast<NoticeWindow*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  return notice != nullptr ? notice->Handle(message, wparam, lparam) : FALSE;
}

INT_PTR NoticeWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // OK (button, Enter) and cancel (Esc) end the notice alike.
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        dismissed_ = true;
        return TRUE;
      }
      break;
    case WM_CLOSE:  // the close box, Close on the window menu, Alt+F4
      dismissed_ = true;
      return TRUE;
    case WM_DRAWITEM:
      if (wparam == kMessageId && font_) {
        DrawMessage(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
      }
      break;
    case WM_DPICHANGED:
      // Moved to a monitor of another DPI: laid out again for it, where
      // the system suggests. Should that fail, the notice stays as it was.
      if (LayOut(LOWORD(wparam)).ok()) {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(dialog_.get(), nullptr, suggested->left, suggested->top, size_.cx, size_.cy,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::InvalidateRect(dialog_.get(), nullptr, TRUE);
      }
      return TRUE;
    case WM_DESTROY:  // someone else destroyed the notice: nothing left to wait for
      dismissed_ = true;
      break;
    default:
      break;
  }
  return FALSE;
}

// Font, message lines, margins, button and frame for `dpi` (0: the
// system's); everything is made first and swapped in at the end, so that
// a failure leaves the notice as it was.
Status NoticeWindow::LayOut(UINT dpi) {
  LOGFONTW description{};
  if (!dpi_functions_.MessageFont(dpi, description)) {
    return Status::Failed("cannot read the system message font");
  }
  UniqueFont font{::CreateFontIndirectW(&description)};
  if (!font) return Status::Failed("cannot create the message font");
  const UniqueDc measuring{::CreateCompatibleDC(nullptr)};
  if (!measuring) return Status::Failed("cannot measure the notice");
  ::SelectObject(measuring.get(), font.get());
  MessageText lines;
  if (auto laid_out = lines.LayOut(measuring.get(), message_.view(), WrapWidth()); !laid_out.ok()) {
    return laid_out;
  }
  const DialogLayout layout = MeasureDialog(measuring.get(), lines.Extent());
  // Unselected before the DC goes, so that the font can go later.
  ::SelectObject(measuring.get(), ::GetStockObject(SYSTEM_FONT));

  lines_ = std::move(lines);
  // The controls let go of the old font before it goes, at the end.
  const UniqueFont previous = std::exchange(font_, std::move(font));
  size_ = dpi_functions_.Frame(layout.client, kNoticeStyle, kNoticeExStyle, dpi);
  for (const auto& [control, at] :
       {std::pair{message_control_, layout.message}, std::pair{ok_, layout.button}}) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    ::SetWindowPos(control, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetWindowPos(dialog_.get(), nullptr, 0, 0, size_.cx, size_.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  return Status::Done();
}

// Paints the message control: its background as the dialog's, then the
// lines that need painting.
void NoticeWindow::DrawMessage(const DRAWITEMSTRUCT& item) const {
  auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(dialog_.get(), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(item.hDC),
                                                       reinterpret_cast<LPARAM>(item.hwndItem)));
  ::FillRect(item.hDC, &item.rcItem, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
  const int previous_mode = ::SetBkMode(item.hDC, TRANSPARENT);
  const HGDIOBJ previous_font = ::SelectObject(item.hDC, font_.get());
  const bool hide_markers =
      (::SendMessageW(item.hwndItem, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0;
  lines_.Draw(item.hDC, item.rcItem, hide_markers);
  ::SelectObject(item.hDC, previous_font);
  ::SetBkMode(item.hDC, previous_mode);
}

// Serves every message of the calling thread, the host's windows included,
// until the notice is dismissed or a quit request arrives. The quit
// request is posted again so that enclosing notices and the host's own
// loop see it too.
void NoticeWindow::RunModalLoop() {
  const HWND dialog = dialog_.get();
  MSG message{};
  while (!dismissed_) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (got == -1) return;
    if (IsIgnoredDismissKey(dialog, message)) continue;
    if (IsCopyKey(dialog, message)) {
      CopyNotice(dialog, text_, caption_.view(), message_.view());
      continue;
    }
    if (!::IsDialogMessageW(dialog, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

}  // namespace tovrel
