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

// What the dialog procedure shares with the notice's loop.
struct NoticeState {
  std::string_view title;
  std::string_view text;
  const MessageText* message = nullptr;
  HFONT font = nullptr;
  bool dismissed = false;
};

// Paints the message control: its background as the dialog's, then the
// lines that need painting.
void DrawMessage(HWND dialog, const NoticeState& state, const DRAWITEMSTRUCT& item) {
  auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(dialog, WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(item.hDC),
                                                       reinterpret_cast<LPARAM>(item.hwndItem)));
  ::FillRect(item.hDC, &item.rcItem, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
  const int previous_mode = ::SetBkMode(item.hDC, TRANSPARENT);
  const HGDIOBJ previous_font = ::SelectObject(item.hDC, state.font);
  const bool hide_markers =
      (::SendMessageW(item.hwndItem, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0;
  state.message->Draw(item.hDC, item.rcItem, hide_markers);
  ::SelectObject(item.hDC, previous_font);
  ::SetBkMode(item.hDC, previous_mode);
}

INT_PTR CALLBACK NoticeDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    return FALSE;  // the focus is placed once the window is shown
  }
  auto* state = reinterpret_cast<NoticeState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  if (state == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      // OK (button, Enter) and cancel (Esc) end the notice alike.
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        state->dismissed = true;
        return TRUE;
      }
      break;
    case WM_CLOSE:  // the close box, Close on the window menu, Alt+F4
      state->dismissed = true;
      return TRUE;
    case WM_DRAWITEM:
      if (wparam == kMessageId && state->message != nullptr) {
        DrawMessage(dialog, *state, *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
      }
      break;
    case WM_DESTROY:  // someone else destroyed the notice: nothing left to wait for
      state->dismissed = true;
      break;
    default:
      break;
  }
  return FALSE;
}

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&NoticeDialogProc), &module);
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

// The system's message font, as the user has set it (it follows the DPI).
Result<UniqueFont> MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
    // Systems older than the padded-border field reject the larger size.
    metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
      return Status::Failed("cannot read the system message font");
    }
  }
  UniqueFont font{::CreateFontIndirectW(&metrics.lfMessageFont)};
  if (!font) return Status::Failed("cannot create the message font");
  return font;
}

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

Result<UniqueWindow> CreateNoticeWindow(NoticeState& state) {
  NoticeTemplate notice_template{};
  notice_template.header.style = kNoticeStyle;
  notice_template.header.dwExtendedStyle = WS_EX_DLGMODALFRAME;
  UniqueWindow dialog{::CreateDialogIndirectParamW(ThisModule(), &notice_template.header, nullptr,
                                                   NoticeDialogProc,
                                                   reinterpret_cast<LPARAM>(&state))};
  if (!dialog) return Status::Failed("cannot create the notice window");
  return dialog;
}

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

// The 8-bit text in movable global memory, zero-terminated.
UniqueGlobalMemory GlobalBytes(std::string_view text) {
  UniqueGlobalMemory memory{::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)};
  if (!memory) return memory;
  auto* bytes = static_cast<char*>(::GlobalLock(memory.get()));
  if (bytes == nullptr) return UniqueGlobalMemory{};
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\0';
  ::GlobalUnlock(memory.get());
  return memory;
}

// The text converted from the ANSI code page to UTF-16 in movable global
// memory, zero-terminated.
UniqueGlobalMemory GlobalUtf16(std::string_view text) {
  const int length = text.empty()
                         ? 0
                         : ::MultiByteToWideChar(CP_ACP, 0, text.data(),
                                                 static_cast<int>(text.size()), nullptr, 0);
  if (length == 0 && !text.empty()) return UniqueGlobalMemory{};
  UniqueGlobalMemory memory{
      ::GlobalAlloc(GMEM_MOVEABLE, (static_cast<SIZE_T>(length) + 1) * sizeof(WCHAR))};
  if (!memory) return memory;
  auto* characters = static_cast<WCHAR*>(::GlobalLock(memory.get()));
  if (characters == nullptr) return UniqueGlobalMemory{};
  if (length > 0) {
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), characters,
                          length);
  }
  characters[length] = L'\0';
  ::GlobalUnlock(memory.get());
  return memory;
}

// Puts the notice on the clipboard, as 8-bit text and as UTF-16 made from it
// with the process's ANSI code page: left to itself, the system would make
// the UTF-16 form with the code page of the keyboard layout, which need not
// be the one the host's texts are in. When the clipboard cannot be had
// (another program holds it open) or memory runs out, it stays as it was:
// copying is a convenience, and the notice goes on either way.
void CopyNotice(HWND dialog, const NoticeState& state) {
  const auto copy = NoticeClipboardText(state.title, state.text);
  if (!copy.ok()) return;
  UniqueGlobalMemory bytes = GlobalBytes(copy->view());
  UniqueGlobalMemory characters = GlobalUtf16(copy->view());
  if (!bytes || !characters) return;

  const OpenClipboardSession clipboard{dialog};
  if (!clipboard.open() || !::EmptyClipboard()) return;
  // Once the clipboard has taken the memory, it is the clipboard's to free.
  if (::SetClipboardData(CF_UNICODETEXT, characters.get()) != nullptr) characters.release();
  if (::SetClipboardData(CF_TEXT, bytes.get()) != nullptr) bytes.release();
}

// Serves every message of the calling thread, the host's windows included,
// until the notice is dismissed or a quit request arrives. The quit request is
// posted again so that enclosing notices and the host's own loop see it too.
void RunModalLoop(HWND dialog, const NoticeState& state) {
  MSG message{};
  while (!state.dismissed) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (got == -1) return;
    if (IsIgnoredDismissKey(dialog, message)) continue;
    if (IsCopyKey(dialog, message)) {
      CopyNotice(dialog, state);
      continue;
    }
    if (!::IsDialogMessageW(dialog, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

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

Result<NoticeSetting> SystemNoticeSetting() {
  Result<NoticeSetting> setting;
  auto title = ProgramTitle();
  if (!title.ok()) return title.status();
  setting->title = std::move(*title);
  return setting;
}

Status ShowSystemNotice(const NoticeSetting& setting, std::string_view text) {
  if (!WindowStationIsVisible()) {
    return Status::Failed(
        "the process's window station is not visible: nobody would see the notice");
  }
  const std::string_view title = setting.title.view();
  // One conversion to UTF-16 for everything from here on: measuring,
  // breaking, drawing and the window texts.
  const auto message = WideText::FromAnsi(text);
  if (!message.ok()) return message.status();
  const auto caption = WideText::FromAnsi(title);
  if (!caption.ok()) return caption.status();
  const auto font = MessageFont();
  if (!font.ok()) return font.status();
  const UniqueDc measuring{::CreateCompatibleDC(nullptr)};
  if (!measuring) return Status::Failed("cannot measure the notice");
  ::SelectObject(measuring.get(), font->get());
  MessageText message_text;
  if (auto laid_out = message_text.LayOut(measuring.get(), message->view(), WrapWidth());
      !laid_out.ok()) {
    return laid_out;
  }
  const Layout layout = Measure(measuring.get(), message_text.Extent());
  NoticeState state{title, text, &message_text, font->get()};
  UniqueWindow dialog;
  HWND ok = nullptr;
  {
    const CommonControlsContext common_controls;
    auto created = CreateNoticeWindow(state);
    if (!created.ok()) return created.status();
    dialog = std::move(*created);
    // The static holds the text (for anyone reading the window) and leaves
    // the drawing to us.
    const HWND shown = AddControl(dialog.get(), L"STATIC", message->c_str(),
                                  SS_OWNERDRAW | WS_GROUP, kMessageId, layout.message, font->get());
    ok = AddControl(dialog.get(), L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK,
                    layout.button, font->get());
    if (shown == nullptr || ok == nullptr) {
      return Status::Failed("cannot create the notice's controls");
    }
  }
  ::SetWindowTextW(dialog.get(), caption->c_str());

  RECT frame{0, 0, layout.client.cx, layout.client.cy};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog.get(), GWL_STYLE)),
                       FALSE, static_cast<DWORD>(::GetWindowLongPtrW(dialog.get(), GWL_EXSTYLE)));
  const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
  const POINT origin = PlaceOnScreen(size);
  ::SetWindowPos(dialog.get(), nullptr, origin.x, origin.y, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);

  CancelMouseCapture();
  HWND noted_active = ::GetActiveWindow();
  ThreadWindowsDisabled disabled{dialog.get()};
  if (auto noted = disabled.Disable(); !noted.ok()) return noted;

  // Underline the "&" markers from the start, not only once Alt is pressed.
  ::SendMessageW(dialog.get(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
  ::SetWindowPos(dialog.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(dialog.get());
  ::SetActiveWindow(dialog.get());
  ::SetFocus(ok);

  RunModalLoop(dialog.get(), state);

  const bool notice_was_active = ::GetActiveWindow() == dialog.get();
  disabled.Restore();
  if (notice_was_active && noted_active != nullptr && ::IsWindow(noted_active)) {
    ::SetActiveWindow(noted_active);
  }
  ::ShowWindow(dialog.get(), SW_HIDE);
  return Status::Done();
}

}  // namespace tovrel
