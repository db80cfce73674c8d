/*
 * Puts a notice on the clipboard in two formats: CF_TEXT, built by NoticeClipboardText from the
 * ANSI caption and the raw bytes, and CF_UNICODETEXT, built here in the same layout from the wide
 * caption and message. Both buffers are copied to global memory before the clipboard is opened;
 * any failure returns without a report.
 */
#include "notice/win32/notice_clipboard_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/array.h"
#include "notice/win32/win32_handles.h"
#include "notice_text/clipboard_text.h"

namespace tovrel {
namespace {

class OpenClipboardSession {
 public:
  // open() tells whether OpenClipboard succeeded, since another window may hold the clipboard;
  // only then does the destructor close it.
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
  // An empty caption yields an empty text without calling WideCharToMultiByte, which rejects a
  // zero length.
  if (text.empty()) return ansi;
  const int units = static_cast<int>(text.size());
  // The first call only measures; the second writes exactly that many bytes, with no terminator
  // because the length is explicit.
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

}  // namespace

void CopyNotice(HWND owner, std::string_view text, std::wstring_view caption,
                std::wstring_view message) {
  const auto ansi_title = AnsiText(caption);
  if (!ansi_title.ok()) return;
  const auto copy = NoticeClipboardText(ansi_title->view(), text);
  if (!copy.ok()) return;
  const auto wide = WideClipboardText(caption, message);
  if (!wide.ok()) return;
  // The + 1 copies the c_str terminator that CF_TEXT needs; the wide size already counts its zero
  // unit.
  UniqueGlobalMemory bytes = GlobalCopy(copy->c_str(), copy->size() + 1);
  UniqueGlobalMemory characters = GlobalCopy(wide->begin(), wide->size() * sizeof(wchar_t));
  if (!bytes || !characters) return;

  const OpenClipboardSession clipboard{owner};
  // If EmptyClipboard fails, nothing is written and the clipboard keeps its previous contents.
  if (!clipboard.open() || !::EmptyClipboard()) return;
  // Once the clipboard has taken the memory, it is the clipboard's to free.
  if (::SetClipboardData(CF_UNICODETEXT, characters.get()) != nullptr) characters.release();
  // Each format is set independently, so one may succeed while the other fails; memory the
  // clipboard rejected stays with its owner.
  if (::SetClipboardData(CF_TEXT, bytes.get()) != nullptr) bytes.release();
}

}  // namespace tovrel
