// Notices on Windows: a small dialog of our own (a static for the message, one
// OK button) run by our own modal loop on the calling thread. A dialog-class
// window gives us default/cancel button handling and WM_CLOSE for free, while
// owning the loop lets us keep modifier+Enter/Esc from dismissing it and end
// it on a quit request without swallowing that request.
//
// Everything here also runs inside DllMain under the loader lock (the load
// notice): so it touches only the calling thread's windows, owns no window
// across calls and waits on nothing but the thread's own message queue.
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "notice/application_title.h"
#include "notice/clipboard_text.h"
#include "notice/notice.h"
#include "notice/win32/message_text_win32.h"
#include "notice/win32/wide_text_win32.h"

namespace tovrel {
namespace {

struct WindowDestroyer {
  void operator()(HWND window) const { ::DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct FontDeleter {
  void operator()(HFONT font) const { ::DeleteObject(font); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

struct DcDeleter {
  void operator()(HDC dc) const { ::DeleteDC(dc); }
};
using UniqueDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

constexpr int kMessageId = 100;

struct GlobalMemoryFreer {
  void operator()(HGLOBAL memory) const { ::GlobalFree(memory); }
};
using UniqueGlobalMemory = std::unique_ptr<std::remove_pointer_t<HGLOBAL>, GlobalMemoryFreer>;

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

// The module's manifest (resource 2) asks for version 6 of the common
// controls, so that the OK button takes the system's visual style. A DLL
// cannot rely on the host's manifest: the module's own context is active
// while the notice's windows are made, and only then, so that nothing the
// host makes meanwhile is affected. Without it the controls are the classic
// ones, which serve just as well.
class CommonControlsContext {
 public:
  CommonControlsContext() {
    ACTCTXA description{};
    description.cbSize = sizeof description;
    description.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    description.hModule = ThisModule();
    description.lpResourceName = MAKEINTRESOURCEA(2);
    context_ = ::CreateActCtxA(&description);
    if (context_ != INVALID_HANDLE_VALUE && !::ActivateActCtx(context_, &cookie_)) cookie_ = 0;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
  }
  CommonControlsContext(const CommonControlsContext&) = delete;
  CommonControlsContext& operator=(const CommonControlsContext&) = delete;
  ~CommonControlsContext() {
    if (cookie_ != 0) ::DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ::ReleaseActCtx(context_);
  }

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
};

// The run-time functions of newer Windows for laying a window out for the
// DPI of its monitor, looked up once: the module loads on systems without
// them too.
class DpiFunctions {
 public:
  DpiFunctions() {
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    Find(user32, "GetThreadDpiAwarenessContext", thread_context_);
    Find(user32, "GetAwarenessFromDpiAwarenessContext", awareness_);
    Find(user32, "GetDpiForWindow", window_dpi_);
    Find(user32, "SystemParametersInfoForDpi", parameters_for_dpi_);
    Find(user32, "AdjustWindowRectExForDpi", frame_for_dpi_);
  }

  // The DPI of the monitor `window` is on when the calling thread is
  // per-monitor aware; 0 otherwise (the system's DPI and metrics hold).
  UINT MonitorDpi(HWND window) const {
    if (thread_context_ == nullptr || awareness_ == nullptr || window_dpi_ == nullptr) return 0;
    if (awareness_(thread_context_()) != DPI_AWARENESS_PER_MONITOR_AWARE) return 0;
    return window_dpi_(window);
  }

  // The system's message font, as the user has set it, for `dpi` (0: the
  // system's DPI).
  bool MessageFont(UINT dpi, LOGFONTW& font) const {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!Parameters(dpi, metrics)) {
      // Systems older than the padded-border field reject the larger size.
      metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
      if (!Parameters(dpi, metrics)) return false;
    }
    font = metrics.lfMessageFont;
    return true;
  }

  // The window size for a client area of `client`.
  SIZE Frame(SIZE client, DWORD style, DWORD ex_style, UINT dpi) const {
    RECT frame{0, 0, client.cx, client.cy};
    if (dpi != 0 && frame_for_dpi_ != nullptr) {
      frame_for_dpi_(&frame, style, FALSE, ex_style, dpi);
    } else {
      ::AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
  }

 private:
  template <typename Function>
  static void Find(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  }

  bool Parameters(UINT dpi, NONCLIENTMETRICSW& metrics) const {
    if (dpi != 0 && parameters_for_dpi_ != nullptr) {
      return parameters_for_dpi_(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, dpi) !=
             FALSE;
    }
    return ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0) != FALSE;
  }

  DPI_AWARENESS_CONTEXT(WINAPI* thread_context_)() = nullptr;
  DPI_AWARENESS(WINAPI* awareness_)(DPI_AWARENESS_CONTEXT) = nullptr;
  UINT(WINAPI* window_dpi_)(HWND) = nullptr;
  BOOL(WINAPI* parameters_for_dpi_)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
  BOOL(WINAPI* frame_for_dpi_)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
};

struct Layout {
  SIZE client;
  RECT message;
  RECT button;
};

// The half of the primary screen's width that a message wraps within.
int WrapWidth() {
  return std::max(1, ::GetSystemMetrics(SM_CXSCREEN) / 2);
}

// Sizes follow the font: margins and the button are in dialog units of the
// message font, so they scale with the user's font and DPI.
Layout Measure(HDC dc, SIZE message) {
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  SIZE alphabet{};
  constexpr std::wstring_view kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  ::GetTextExtentPoint32W(dc, kAlphabet.data(), static_cast<int>(kAlphabet.size()), &alphabet);
  const int base_x = std::max<int>(1, (alphabet.cx / 26 + 1) / 2);
  const int base_y = std::max<int>(1, metrics.tmHeight);
  const auto dlu_x = [&](int units) { return ::MulDiv(units, base_x, 4); };
  const auto dlu_y = [&](int units) { return ::MulDiv(units, base_y, 8); };

  const int text_width = message.cx;
  const int text_height = message.cy;

  SIZE ok{};
  ::GetTextExtentPoint32W(dc, L"OK", 2, &ok);
  const int button_width = std::max<int>(dlu_x(50), ok.cx + 2 * dlu_x(4));
  const int button_height = dlu_y(14);
  const int margin_x = dlu_x(8);
  const int margin_y = dlu_y(8);
  const int gap = dlu_y(8);

  Layout layout{};
  layout.client.cx = std::max(text_width, button_width) + 2 * margin_x;
  layout.client.cy = margin_y + text_height + gap + button_height + margin_y;
  layout.message = {margin_x, margin_y, margin_x + text_width, margin_y + text_height};
  const int button_left = (layout.client.cx - button_width) / 2;
  const int button_top = margin_y + text_height + gap;
  layout.button = {button_left, button_top, button_left + button_width, button_top + button_height};
  return layout;
}

// An in-memory dialog template with no controls and no font: the dialog
// class gives default-button and close handling; we add and size the rest.
struct alignas(4) NoticeTemplate {
  DLGTEMPLATE header;
  WORD menu = 0;
  WORD window_class = 0;
  WORD title = 0;
};

constexpr DWORD kNoticeStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// The control, or null when it cannot be made.
HWND AddControl(HWND dialog, const wchar_t* window_class, const wchar_t* text, DWORD style, int id,
                const RECT& at, HFONT font) {
  HWND control =
      ::CreateWindowExW(0, window_class, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                        at.right - at.left, at.bottom - at.top, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
  if (control != nullptr)
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// Centred on the primary screen, never above or left of its edges.
POINT PlaceOnScreen(SIZE window) {
  return {std::max(0L, (::GetSystemMetrics(SM_CXSCREEN) - window.cx) / 2),
          std::max(0L, (::GetSystemMetrics(SM_CYSCREEN) - window.cy) / 2)};
}

void CancelMouseCapture() {
  if (HWND holder = ::GetCapture()) ::SendMessageW(holder, WM_CANCELMODE, 0, 0);
  ::ReleaseCapture();
}

// Disables the calling thread's visible, enabled top-level windows for the
// life of a notice and enables again exactly those that still exist.
class ThreadWindowsDisabled {
 public:
  explicit ThreadWindowsDisabled(HWND notice) : notice_(notice) {}
  ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
  ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;
  ~ThreadWindowsDisabled() { Restore(); }

  // Disables nothing when the windows cannot all be noted.
  Status Disable() {
    ::EnumThreadWindows(::GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(this));
    if (!collected_.ok()) {
      windows_.Clear();
      return collected_;
    }
    for (HWND window : windows_) ::EnableWindow(window, FALSE);
    return Status::Done();
  }

  void Restore() {
    for (HWND window : windows_) {
      if (::IsWindow(window)) ::EnableWindow(window, TRUE);
    }
    windows_.Clear();
  }

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM self_pointer) {
    auto& self = *reinterpret_cast<ThreadWindowsDisabled*>(self_pointer);
    if (window == self.notice_ || !::IsWindowVisible(window) || !::IsWindowEnabled(window)) {
      return TRUE;
    }
    self.collected_ = self.windows_.Append(window);
    return self.collected_.ok() ? TRUE : FALSE;
  }

  HWND notice_;
  Array<HWND> windows_;
  Status collected_ = Status::Done();
};

// Whether a visible window of this process, on any of its threads, other
// than `notice` stays above the others.
struct TopmostSearch {
  HWND notice;
  DWORD process;
  bool found;
};

BOOL CALLBACK FindTopmost(HWND window, LPARAM search_pointer) {
  auto& search = *reinterpret_cast<TopmostSearch*>(search_pointer);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  search.found = window != search.notice && process == search.process &&
                 (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0 &&
                 ::IsWindowVisible(window);
  return search.found ? FALSE : TRUE;
}

bool ProcessHasTopmostWindow(HWND notice) {
  TopmostSearch search{notice, ::GetCurrentProcessId(), false};
  ::EnumWindows(&FindTopmost, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool ModifierHeld() {
  return ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0;
}

// Enter and Esc dismiss only on their own: with Shift, Ctrl or Alt held they
// do nothing (the dialog manager itself would not check).
bool IsIgnoredDismissKey(HWND dialog, const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  if (message.wParam != VK_RETURN && message.wParam != VK_ESCAPE) return false;
  if (message.hwnd != dialog && !::IsChild(dialog, message.hwnd)) return false;
  return ModifierHeld();
}

// Ctrl+C and Ctrl+Insert on the notice copy it, as on the system's message
// boxes. Ctrl with Alt is AltGr on many keyboards, which types instead.
bool IsCopyKey(HWND dialog, const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.wParam != 'C' && message.wParam != VK_INSERT) return false;
  if (message.hwnd != dialog && !::IsChild(dialog, message.hwnd)) return false;
  return ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_MENU) >= 0;
}

class OpenClipboardSession {
 public:
  explicit OpenClipboardSession(HWND owner) : open_(::OpenClipboard(owner) != FALSE) {}
  OpenClipboardSession(const OpenClipboardSession&) = delete;
  OpenClipboardSession& operator=(const OpenClipboardSession&) = delete;
  ~OpenClipboardSession() {
    if (open_) ::CloseClipboard();
  }
  bool open() const { return open_; }

 private:
  bool open_;
};

// `size` bytes from `data` in movable global memory, as the clipboard takes
// them.
UniqueGlobalMemory GlobalCopy(const void* data, std::size_t size) {
  UniqueGlobalMemory memory{::GlobalAlloc(GMEM_MOVEABLE, size)};
  if (!memory) return memory;
  void* bytes = ::GlobalLock(memory.get());
  if (bytes == nullptr) return UniqueGlobalMemory{};
  std::memcpy(bytes, data, size);
  ::GlobalUnlock(memory.get());
  return memory;
}

// `text` in the process's ANSI code page; a character it lacks becomes the
// code page's default character.
Result<OwnedText> AnsiText(std::wstring_view text) {
  Result<OwnedText> ansi;
  if (text.empty()) return ansi;
  const int units = static_cast<int>(text.size());
  const int bytes =
      ::WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (auto room = ansi->Resize(static_cast<std::size_t>(bytes)); !room.ok()) return room;
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), units, ansi->data(), bytes, nullptr, nullptr);
  return ansi;
}

// NoticeClipboardText's layout in UTF-16, ended by a zero unit.
Result<Array<wchar_t>> WideClipboardText(std::wstring_view title, std::wstring_view text) {
  constexpr std::wstring_view kRule = L"---------------------------\r\n";
  constexpr std::wstring_view kLineEnd = L"\r\n";
  constexpr std::wstring_view kButton = L"OK   \r\n";
  const std::wstring_view pieces[] = {kRule,    title, kLineEnd, kRule, text,
                                      kLineEnd, kRule, kButton,  kRule, {L"", 1}};
  std::size_t length = 0;
  for (const auto piece : pieces) length += piece.size();
  Result<Array<wchar_t>> joined;
  if (auto room = joined->Resize(length); !room.ok()) return room;
  wchar_t* at = joined->begin();
  for (const auto piece : pieces) at = std::copy(piece.begin(), piece.end(), at);
  return joined;
}

constexpr DWORD kNoticeExStyle = WS_EX_DLGMODALFRAME;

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
  Status Create() {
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
    ok_ = AddControl(dialog_.get(), L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP,
                     IDOK, {}, nullptr);
    if (message_control_ == nullptr || ok_ == nullptr ||
        !::SetWindowTextW(message_control_, message_.c_str())) {
      return Status::Failed("cannot create the notice's controls");
    }
    ::SetWindowTextW(dialog_.get(), caption_.c_str());
    return Status::Done();
  }

  // Lays the notice out for the DPI of the monitor it is on, where the host
  // is per-monitor aware, else for the system's. Sizes only.
  Status LayOut() { return LayOut(dpi_functions_.MonitorDpi(dialog_.get())); }

  // Centred on the primary screen, never above or left of its edges.
  void Place() {
    const POINT origin = PlaceOnScreen(size_);
    ::SetWindowPos(dialog_.get(), nullptr, origin.x, origin.y, size_.cx, size_.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Shows the notice over the thread's other windows, which it disables
  // meanwhile, and serves the thread's messages until it is dismissed; then
  // hides it and gives the thread its windows back as they were.
  Status Run() {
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

 private:
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
      ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      return FALSE;  // the focus is placed once the window is shown
    }
    auto* notice = reinterpret_cast<NoticeWindow*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    return notice != nullptr ? notice->Handle(message, wparam, lparam) : FALSE;
  }

  INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam) {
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
          ::SetWindowPos(dialog_.get(), nullptr, suggested->left, suggested->top, size_.cx,
                         size_.cy, SWP_NOZORDER | SWP_NOACTIVATE);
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
  Status LayOut(UINT dpi) {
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
    if (auto laid_out = lines.LayOut(measuring.get(), message_.view(), WrapWidth());
        !laid_out.ok()) {
      return laid_out;
    }
    const Layout layout = Measure(measuring.get(), lines.Extent());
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
  void DrawMessage(const DRAWITEMSTRUCT& item) const {
    auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(dialog_.get(), WM_CTLCOLORSTATIC,
                                                         reinterpret_cast<WPARAM>(item.hDC),
                                                         reinterpret_cast<LPARAM>(item.hwndItem)));
    ::FillRect(item.hDC, &item.rcItem,
               brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
    const int previous_mode = ::SetBkMode(item.hDC, TRANSPARENT);
    const HGDIOBJ previous_font = ::SelectObject(item.hDC, font_.get());
    const bool hide_markers =
        (::SendMessageW(item.hwndItem, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0;
    lines_.Draw(item.hDC, item.rcItem, hide_markers);
    ::SelectObject(item.hDC, previous_font);
    ::SetBkMode(item.hDC, previous_mode);
  }

  // Puts the notice on the clipboard, as UTF-16 made from the texts as shown
  // and as 8-bit text in the process's ANSI code page (the host's text as it
  // came, the title as near as the code page holds it): left to itself, the
  // system would make one form from the other with the code page of the
  // keyboard layout, which need not be the one the host's texts are in. When
  // the clipboard cannot be had (another program holds it open) or memory
  // runs out, it stays as it was: copying is a convenience, and the notice
  // goes on either way.
  void Copy() const {
    const auto ansi_title = AnsiText(caption_.view());
    if (!ansi_title.ok()) return;
    const auto copy = NoticeClipboardText(ansi_title->view(), text_);
    if (!copy.ok()) return;
    const auto wide = WideClipboardText(caption_.view(), message_.view());
    if (!wide.ok()) return;
    UniqueGlobalMemory bytes = GlobalCopy(copy->c_str(), copy->size() + 1);
    UniqueGlobalMemory characters = GlobalCopy(wide->begin(), wide->size() * sizeof(wchar_t));
    if (!bytes || !characters) return;

    const OpenClipboardSession clipboard{dialog_.get()};
    if (!clipboard.open() || !::EmptyClipboard()) return;
    // Once the clipboard has taken the memory, it is the clipboard's to free.
    if (::SetClipboardData(CF_UNICODETEXT, characters.get()) != nullptr) characters.release();
    if (::SetClipboardData(CF_TEXT, bytes.get()) != nullptr) bytes.release();
  }

  // Serves every message of the calling thread, the host's windows included,
  // until the notice is dismissed or a quit request arrives. The quit
  // request is posted again so that enclosing notices and the host's own
  // loop see it too.
  void RunModalLoop() {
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
        Copy();
        continue;
      }
      if (!::IsDialogMessageW(dialog, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
    }
  }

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

// A service, or a program started in a non-interactive window station, has
// windows that nobody can see: a notice there would wait for ever. When the
// flags cannot be read, the station is taken as visible, as it usually is.
bool WindowStationIsVisible() {
  HWINSTA station = ::GetProcessWindowStation();
  if (station == nullptr) return false;
  USEROBJECTFLAGS flags{};
  if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

Result<NoticeSetting> ReadNoticeSetting() {
  Result<NoticeSetting> setting;
  auto title = ProgramTitle();
  if (!title.ok()) return title.status();
  setting->title = std::move(*title);
  return setting;
}

// A notice holds nothing of the host's beyond its own windows, which go with
// the thread.
void ReleasePlatformNotices() noexcept {}

Status ShowPlatformNotice(const NoticeSetting& setting, std::string_view text) {
  if (!WindowStationIsVisible()) {
    return Status::Failed("nobody sees this window station");
  }
  const std::string_view title = setting.title.view();
  // One conversion to UTF-16 for everything from here on: measuring,
  // breaking, drawing and the window texts.
  const auto message = WideText::FromAnsi(text);
  if (!message.ok()) return message.status();
  const auto caption = WideText::From(title, CP_UTF8);
  if (!caption.ok()) return caption.status();

  NoticeWindow notice{text, *caption, *message};
  if (auto made = notice.Create(); !made.ok()) return made;
  if (auto laid_out = notice.LayOut(); !laid_out.ok()) return laid_out;
  notice.Place();
  return notice.Run();
}

}  // namespace tovrel
