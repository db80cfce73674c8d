// Ctrl+C and Ctrl+Insert on a notice put it on the clipboard in the layout of
// the system's message boxes, with real key input and the clipboard read back.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "module_fixture.h"
#include "notice_probe_win32.h"

namespace tovrel::testing {
namespace {

// Reads the clipboard as CF_TEXT; marker strings take its place when the clipboard cannot be
// opened or holds no text, so a failed comparison shows which case happened.
std::string ClipboardText() {
  if (!::OpenClipboard(nullptr)) return "<clipboard not open>";
  std::string text = "<no text>";
  if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
    if (const auto* bytes = static_cast<const char*>(::GlobalLock(data))) {
      text = bytes;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

// The same for CF_UNICODETEXT, which the system can derive from CF_TEXT using the locale's code
// page.
std::wstring ClipboardUnicodeText() {
  if (!::OpenClipboard(nullptr)) return L"<clipboard not open>";
  std::wstring text = L"<no text>";
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* characters = static_cast<const wchar_t*>(::GlobalLock(data))) {
      text = characters;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

// Puts `text` on the clipboard, with its terminating null, as the only format. The memory is freed
// here only if SetClipboardData refuses it; otherwise the clipboard owns it.
void SetClipboardText(const std::string& text) {
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  std::memcpy(::GlobalLock(memory), text.c_str(), text.size() + 1);
  ::GlobalUnlock(memory);
  if (!::SetClipboardData(CF_TEXT, memory)) ::GlobalFree(memory);
  ::CloseClipboard();
}

// The expected copy: rule, title, rule, text, rule, "OK   ", rule, each ending CR LF. For text
// "hi" that is seven lines, with "hi" as the fourth.
std::string CopiedNotice(const std::string& text) {
  const std::string rule = "---------------------------\r\n";
  return rule + ProgramTitle() + "\r\n" + rule + text + "\r\n" + rule + "OK   \r\n" + rule;
}

// Types `key` with Ctrl on the notice of a ReceiveNotify call, then closes
// the notice with its OK button if the key left it up.
bool StaysUpAfterCopyKey(const host::EntryPoints& calls, const std::string& host_text, WORD key) {
  // Ticks allowed after the keys are sent before the notice is checked, giving the copy time to
  // happen.
  constexpr int kSettleTicks = 10;
  bool stayed_up = false;
  NoticeDriver driver([&](const SeenNotice& notice, int ticks) {
    if (ticks == 0) TypeKey(key, {VK_CONTROL});
    if (ticks < kSettleTicks) return false;
    // Checked before OK is pressed, because pressing it closes the notice.
    stayed_up = ::IsWindowVisible(notice.window) != FALSE;
    host::PressOk(notice.window);
    return true;
  });
  calls.receive_notify(0, host_text.c_str(), 0, 0);
  // True only if exactly one notice appeared and it was still visible after the key.
  return stayed_up && driver.seen.size() == 1;
}

using NoticeCopyTest = ModuleTest;

TEST_F(NoticeCopyTest, CtrlCAndCtrlInsertCopyTheNoticeAsShown) {
  const struct {
    const char* what;
    std::string host_text;
    WORD key;
  } cases[] = {
      {"markers, tabs, CR LF, bytes above 127", "&Save\tand &&\r\nnext line \xe9\xa4\xff", 'C'},
      {"empty host text", "", 'C'},
      {"Ctrl+Insert", "insert key", VK_INSERT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy that never happens leaves "before" behind, which fails the comparison below.
    SetClipboardText("before");
    EXPECT_TRUE(StaysUpAfterCopyKey(calls(), c.host_text, c.key));
    // The host text appears exactly as sent, with & markers, tabs and CR LF kept.
    const std::string copied = CopiedNotice("ReceiveNotify Event. Text: " + c.host_text);
    EXPECT_EQ(ClipboardText(), copied);
    // Made from the host's code page, not the keyboard layout's.
    EXPECT_TRUE(ClipboardUnicodeText() == FromAnsi(copied));
  }
}

TEST_F(NoticeCopyTest, AClipboardHeldElsewhereIsLeftAloneAndTheNoticeStaysUp) {
  SetClipboardText("held");
  // Manual-reset and unset: `held` tells this thread the clipboard is open elsewhere, and
  // `release` lets the holder close it.
  HANDLE held = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    // The clipboard is opened by the holder thread, so an open from the notice's thread fails for
    // as long as it is held.
    const BOOL opened = ::OpenClipboard(nullptr);
    ::SetEvent(held);
    ::WaitForSingleObject(release, INFINITE);
    if (opened) ::CloseClipboard();
  });
  ::WaitForSingleObject(held, INFINITE);
  EXPECT_TRUE(StaysUpAfterCopyKey(calls(), "while held", 'C'));
  ::SetEvent(release);
  holder.join();
  ::CloseHandle(held);
  ::CloseHandle(release);
  // The clipboard still holds "held" after release, so the copy attempt wrote nothing, either at
  // the time or afterwards.
  EXPECT_EQ(ClipboardText(), "held");
}

}  // namespace
}  // namespace tovrel::testing
