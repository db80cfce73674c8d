/*
 * Finds, reads, dismisses and photographs dialog-class notices from the host side, looking only at
 * the calling thread's top-level windows. NoticeWatcher installs a thread timer whose static
 * callback reaches the newest watcher through a file-level pointer. Each watcher saves the one it
 * replaced and restores it when destroyed, so watchers must end in reverse order of construction.
 * Each tick drops destroyed windows, counts how many ticks the active notice has been seen on
 * before, and hands both to the handler. SaveScreenImage joins ReadPixels and RowsHeader into a
 * BMP file.
 */
#include "notice_probe_win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovrel::host {
namespace {

// The system's dialog window class name as GetClassNameA reports it.
constexpr char kDialogClass[] = "#32770";

// The watcher that the thread timers serve.
NoticeWatcher* servedWatcher = nullptr;

bool IsVisibleNotice(HWND window) {
  // Zero-filled, so a failed GetClassNameA leaves an empty name that never matches, and longer
  // names are cut to 15 characters.
  char window_class[16] = {};
  ::GetClassNameA(window, window_class, sizeof window_class);
  return std::strcmp(window_class, kDialogClass) == 0 && ::IsWindowVisible(window);
}

// Returning FALSE stops the enumeration at the first match. An outer notice under a modal nested
// one is disabled, so skipping disabled notices leaves the one that takes input.
BOOL CALLBACK FindNotice(HWND window, LPARAM found) {
  if (IsVisibleNotice(window) && ::IsWindowEnabled(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// Adds a visible notice's rectangle to the union, finishing any painting it
// still owes first so that the screen shows it whole.
BOOL CALLBACK AddNoticeRect(HWND window, LPARAM area) {
  if (IsVisibleNotice(window)) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rect{};
    ::GetWindowRect(window, &rect);
    // UnionRect treats an empty rectangle as nothing, so the first notice's rectangle replaces the
    // zeroed start value.
    auto* union_rect = reinterpret_cast<RECT*>(area);
    ::UnionRect(union_rect, union_rect, &rect);
  }
  // Always TRUE, so every window of the thread is visited.
  return TRUE;
}

// Releases the screen DC on every return path of SaveScreenImage.
struct ScreenDc {
  ScreenDc() : dc(::GetDC(nullptr)) {}
  ~ScreenDc() { ::ReleaseDC(nullptr, dc); }
  HDC dc;
};

// Bottom-up rows of 24-bit colours, each padded to four bytes.
BITMAPINFOHEADER RowsHeader(int width, int height) {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  // A positive height marks the rows as bottom-up; BI_RGB with a zero image size is valid for
  // uncompressed rows.
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  return info;
}

}  // namespace

HWND FindActiveNotice() {
  HWND found = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindNotice, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string WindowText(HWND window) {
  // One extra byte for the terminator; the string is then cut to the count actually copied, so
  // "Note" gives a 5-byte buffer resized to 4, and a failed read gives an empty string.
  std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

HWND NoticeMessageControl(HWND notice) {
  // Only the first Static child is read; a notice without one yields an empty message below.
  return ::FindWindowExA(notice, nullptr, "Static", nullptr);
}

std::string NoticeMessage(HWND notice) {
  HWND message = NoticeMessageControl(notice);
  return message != nullptr ? WindowText(message) : std::string{};
}

HWND NoticeOkButton(HWND notice) {
  return ::GetDlgItem(notice, IDOK);
}

// Posted, not sent, so the dialog handles the click in its own loop after the current timer
// callback returns.
void PressOk(HWND notice) {
  ::PostMessageA(notice, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(NoticeOkButton(notice)));
}

NoticeWatcher::NoticeWatcher(Handler handler)
    : handler_(std::move(handler)), previous_(std::exchange(servedWatcher, this)) {
  // With no window and id 0, SetTimer makes a new thread timer whose WM_TIMER any message loop of
  // this thread dispatches, the notice's modal loop included.
  timer_ = ::SetTimer(nullptr, 0, kTickMs, &OnTimer);
}

NoticeWatcher::~NoticeWatcher() {
  ::KillTimer(nullptr, timer_);
  servedWatcher = previous_;
}

// The callback has no object, so it ticks whichever watcher is currently newest.
void CALLBACK NoticeWatcher::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (servedWatcher != nullptr) servedWatcher->Tick();
}

void NoticeWatcher::Tick() {
  // Pruning first means a handle reused by a new window starts again at 0 ticks.
  std::erase_if(watched_, [](const Watched& w) { return !::IsWindow(w.window); });
  const HWND notice = FindActiveNotice();
  if (notice == nullptr) return;
  const auto known = std::find_if(watched_.begin(), watched_.end(),
                                  [&](const Watched& w) { return w.window == notice; });
  // First sight reports 0, the next tick 1, then 2, and so on.
  int ticks = 0;
  if (known == watched_.end()) {
    watched_.push_back({notice, 0});
  } else {
    ticks = ++known->ticks;
  }
  // The handler may make calls whose notices this timer serves meanwhile:
  // nothing of `watched_` is held across it.
  handler_(notice, ticks);
}

RECT VisibleNoticesRect() {
  RECT area{};
  ::EnumThreadWindows(::GetCurrentThreadId(), AddNoticeRect, reinterpret_cast<LPARAM>(&area));
  return area;
}

std::vector<unsigned char> ReadPixels(HDC dc, const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return {};
  const std::unique_ptr<std::remove_pointer_t<HDC>, decltype(&::DeleteDC)> memory{
      ::CreateCompatibleDC(dc), &::DeleteDC};
  const std::unique_ptr<std::remove_pointer_t<HBITMAP>, decltype(&::DeleteObject)> bitmap{
      ::CreateCompatibleBitmap(dc, width, height), &::DeleteObject};
  if (!memory || !bitmap) return {};
  // The bitmap is deselected again after the copy because GetDIBits needs it not selected into any
  // DC.
  const HGDIOBJ previous = ::SelectObject(memory.get(), bitmap.get());
  ::BitBlt(memory.get(), 0, 0, width, height, dc, area.left, area.top, SRCCOPY);
  ::SelectObject(memory.get(), previous);

  BITMAPINFOHEADER info = RowsHeader(width, height);
  // Rows are padded to four bytes: a width of 5 needs 15 bytes, rounded up to 16.
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  std::vector<unsigned char> pixels(row * static_cast<std::size_t>(height));
  // GetDIBits returns the number of rows copied; 0 means the read failed.
  if (!::GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(height), pixels.data(),
                   reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS)) {
    return {};
  }
  return pixels;
}

bool SaveScreenImage(const RECT& rect, const std::string& path) {
  ::GdiFlush();
  ScreenDc screen;
  const std::vector<unsigned char> pixels = ReadPixels(screen.dc, rect);
  if (pixels.empty()) return false;
  const BITMAPINFOHEADER info = RowsHeader(rect.right - rect.left, rect.bottom - rect.top);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4d42;  // "BM"
  // Pixels start after the 14-byte file header and 40-byte info header, at offset 54; a 5 by 2
  // area gives 32 pixel bytes and a file size of 86.
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());

  const std::unique_ptr<std::FILE, decltype(&std::fclose)> out{std::fopen(path.c_str(), "wb"),
                                                               &std::fclose};
  if (!out) return false;
  // Stops at the first short write; the file is closed either way and a partial file is left
  // behind.
  return std::fwrite(&file, sizeof file, 1, out.get()) == 1 &&
         std::fwrite(&info, sizeof info, 1, out.get()) == 1 &&
         std::fwrite(pixels.data(), 1, pixels.size(), out.get()) == pixels.size();
}

}  // namespace tovrel::host
