/*
 * Finds the DPI-aware user32 functions at run time and falls back to the system-DPI calls when
 * they are absent or the thread is not per-monitor aware. From the font selected into a device
 * context, it converts dialog units to pixels and lays out the message and button, then centres
 * the window on the primary screen.
 */
#include "notice/win32/dialog_metrics_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tovrel {

template <typename Function>
void DpiFunctions::Find(HMODULE module, const char* name, Function& function) {
  // Leaves the pointer null when user32 lacks the export, and every caller checks its pointer
  // before use.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

DpiFunctions::DpiFunctions() {
  const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return;
  Find(user32, "GetThreadDpiAwarenessContext", thread_context_);
  Find(user32, "GetAwarenessFromDpiAwarenessContext", awareness_);
  Find(user32, "GetDpiForWindow", window_dpi_);
  Find(user32, "SystemParametersInfoForDpi", parameters_for_dpi_);
  Find(user32, "AdjustWindowRectExForDpi", frame_for_dpi_);
}

UINT DpiFunctions::MonitorDpi(HWND window) const {
  if (thread_context_ == nullptr || awareness_ == nullptr || window_dpi_ == nullptr) return 0;
  // Any awareness other than per-monitor gives 0, which makes MessageFont and Frame use the
  // system-DPI calls.
  if (awareness_(thread_context_()) != DPI_AWARENESS_PER_MONITOR_AWARE) return 0;
  return window_dpi_(window);
}

bool DpiFunctions::MessageFont(UINT dpi, LOGFONTW& font) const {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!Parameters(dpi, metrics)) {
    // Systems older than the padded-border field reject the larger size.
    metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
    if (!Parameters(dpi, metrics)) return false;
  }
  // Only the message font is kept; with the shorter cbSize the fields before the padded border are
  // still filled.
  font = metrics.lfMessageFont;
  return true;
}

SIZE DpiFunctions::Frame(SIZE client, DWORD style, DWORD ex_style, UINT dpi) const {
  RECT frame{0, 0, client.cx, client.cy};
  // A dpi of 0 or a missing AdjustWindowRectExForDpi falls back to AdjustWindowRectEx at the
  // system DPI.
  if (dpi != 0 && frame_for_dpi_ != nullptr) {
    frame_for_dpi_(&frame, style, FALSE, ex_style, dpi);
  } else {
    ::AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  }
  return {frame.right - frame.left, frame.bottom - frame.top};
}

bool DpiFunctions::Parameters(UINT dpi, NONCLIENTMETRICSW& metrics) const {
  if (dpi != 0 && parameters_for_dpi_ != nullptr) {
    return parameters_for_dpi_(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, dpi) != FALSE;
  }
  return ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0) != FALSE;
}

int WrapWidth() {
  // Half the primary screen's width, at least 1, so a zero metric never yields a zero wrap width.
  return std::max(1, ::GetSystemMetrics(SM_CXSCREEN) / 2);
}

// Sizes follow the font: margins and the button are in dialog units of the
// message font, so they scale with the user's font and DPI.
DialogLayout MeasureDialog(HDC dc, SIZE message) {
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  SIZE alphabet{};
  constexpr std::wstring_view kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  ::GetTextExtentPoint32W(dc, kAlphabet.data(), static_cast<int>(kAlphabet.size()), &alphabet);
  // Half the rounded average letter width: an alphabet 364 pixels wide gives 364/26 = 14, then (14
  // + 1) / 2 = 7, so dlu_x(8) = MulDiv(8, 7, 4) = 14 pixels.
  const int base_x = std::max<int>(1, (alphabet.cx / 26 + 1) / 2);
  const int base_y = std::max<int>(1, metrics.tmHeight);
  const auto dlu_x = [&](int units) { return ::MulDiv(units, base_x, 4); };
  const auto dlu_y = [&](int units) { return ::MulDiv(units, base_y, 8); };

  const int text_width = message.cx;
  const int text_height = message.cy;

  SIZE ok{};
  ::GetTextExtentPoint32W(dc, L"OK", 2, &ok);
  // At least 50 units wide, and wider when "OK" plus 4 units on each side needs it.
  const int button_width = std::max<int>(dlu_x(50), ok.cx + 2 * dlu_x(4));
  const int button_height = dlu_y(14);
  const int margin_x = dlu_x(8);
  const int margin_y = dlu_y(8);
  const int gap = dlu_y(8);

  DialogLayout layout{};
  // Wide enough for the message or the button, whichever is wider, plus a margin on each side.
  layout.client.cx = std::max(text_width, button_width) + 2 * margin_x;
  layout.client.cy = margin_y + text_height + gap + button_height + margin_y;
  layout.message = {margin_x, margin_y, margin_x + text_width, margin_y + text_height};
  // The button is centred horizontally below the message and gap; the message stays left-aligned
  // at the margin.
  const int button_left = (layout.client.cx - button_width) / 2;
  const int button_top = margin_y + text_height + gap;
  layout.button = {button_left, button_top, button_left + button_width, button_top + button_height};
  return layout;
}

POINT PlaceOnScreen(SIZE window) {
  // A window larger than the screen is clamped to 0, so its top-left corner and caption stay on
  // the screen.
  return {std::max(0L, (::GetSystemMetrics(SM_CXSCREEN) - window.cx) / 2),
          std::max(0L, (::GetSystemMetrics(SM_CYSCREEN) - window.cy) / 2)};
}

}  // namespace tovrel
