/*
 * Watches for the notices a module shows and drives them: the watcher hands each notice window to
 * Serve on every tick, a notice is inspected and recorded in `seen` the first time it appears, and
 * the action runs on each tick until it returns true. After that the window counts as dealt with
 * and gets no more calls. The rest are helpers the tests share: typing keys as real input, finding
 * files beside the test program, code page conversions, and running a child program with its
 * output captured.
 */
#include "notice_driver.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "notice_probe_win32.h"

namespace tovrel::testing {
namespace {

// Screen coordinates of the window; stays all zero if GetWindowRect fails.
RECT ScreenRect(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

// A snapshot taken once, at first sight; the message and button fields keep their defaults when
// those controls are not found.
SeenNotice Inspect(HWND notice) {
  SeenNotice seen;
  seen.window = notice;
  seen.title = host::WindowText(notice);
  seen.message = host::NoticeMessage(notice);
  seen.style = ::GetWindowLongPtrA(notice, GWL_STYLE);
  seen.ex_style = ::GetWindowLongPtrA(notice, GWL_EXSTYLE);
  seen.rect = ScreenRect(notice);
  seen.owner = ::GetWindow(notice, GW_OWNER);
  // GetActiveWindow and GetFocus only report windows of the calling thread's queue, so these are
  // true only when the notice runs on this thread.
  seen.active = ::GetActiveWindow() == notice;
  seen.has_icon = ::SendMessageA(notice, WM_GETICON, ICON_SMALL2, 0) != 0;
  if (HWND message = host::NoticeMessageControl(notice)) {
    seen.message_rect = ScreenRect(message);
  }
  if (HWND button = host::NoticeOkButton(notice)) {
    seen.button_text = host::WindowText(button);
    seen.button_style = ::GetWindowLongPtrA(button, GWL_STYLE);
    seen.button_rect = ScreenRect(button);
    seen.button_focused = ::GetFocus() == button;
  }
  return seen;
}

}  // namespace

// The default action: closes the notice with OK on its first tick and reports it dealt with.
bool PressOkAtOnce(const SeenNotice& notice, int) {
  host::PressOk(notice.window);
  return true;
}

// An empty action falls back to PressOkAtOnce, so a driver built with no arguments simply
// acknowledges every notice.
NoticeDriver::NoticeDriver(NoticeAction action)
    : action_(action ? std::move(action) : NoticeAction(PressOkAtOnce)),
      watcher_([this](HWND notice, int ticks) { Serve(notice, ticks); }) {}

void NoticeDriver::Serve(HWND notice, int ticks) {
  // Dropped first because a destroyed window's handle value can be reused by a later window, which
  // must not inherit the old one's dealt-with mark.
  std::erase_if(dealt_with_, [](HWND window) { return !::IsWindow(window); });
  if (ticks == 0) {
    // A notice at first sight, whatever a gone one of the same handle was.
    std::erase(dealt_with_, notice);
    seen.push_back(Inspect(notice));
  }
  // Once the action has returned true for this window, later ticks for it are ignored.
  if (std::find(dealt_with_.begin(), dealt_with_.end(), notice) != dealt_with_.end()) return;
  // Searched from the back so that, when a handle value was reused, the record from its latest
  // first sight is the one passed on.
  const SeenNotice current = *std::find_if(seen.rbegin(), seen.rend(),
                                           [&](const SeenNotice& s) { return s.window == notice; });
  if (action_(current, ticks)) dealt_with_.push_back(notice);
}

// One SendInput batch: the modifiers go down in order, the key goes down and up, then the
// modifiers come up in reverse. For example, TypeKey('C', {VK_CONTROL}) sends Ctrl down, C down, C
// up, Ctrl up.
void TypeKey(WORD key, std::initializer_list<WORD> modifiers) {
  std::vector<INPUT> inputs;
  const auto add = [&](WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  for (WORD modifier : modifiers) add(modifier, false);
  add(key, false);
  add(key, true);
  for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) add(*m, true);
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

std::string ModuleBeside(const char* file_name) {
  std::string path(MAX_PATH, '\0');
  path.resize(::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size())));
  // Keeps everything up to and including the last backslash; with no backslash, npos + 1 is 0 and
  // only the file name is returned.
  path.resize(path.find_last_of('\\') + 1);
  return path + file_name;
}

std::wstring FromAnsi(const std::string& text) {
  // One wide character per byte is enough, as no ANSI code page character yields more UTF-16 units
  // than it has bytes; a failed or empty conversion gives an empty string.
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            static_cast<int>(wide.size()))));
  return wide;
}

std::string Utf8(const std::wstring& text) {
  // At most three UTF-8 bytes per UTF-16 unit; a surrogate pair's four bytes fit in the six
  // reserved for its two units.
  std::string narrow(text.size() * 3, '\0');
  narrow.resize(static_cast<std::size_t>(
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                            static_cast<int>(narrow.size()), nullptr, nullptr)));
  return narrow;
}

// The narrow arguments are read in the ANSI code page before the wide overload runs.
std::string RunCapturingOutput(const std::string& program, std::string command) {
  return RunCapturingOutput(FromAnsi(program), FromAnsi(command));
}

std::string RunCapturingOutput(const std::wstring& program, std::wstring command) {
  return RunProgram(program, std::move(command)).output;
}

// Returns a default ProgramRun when the pipe or the process cannot be created.
ProgramRun RunProgram(const std::wstring& program, std::wstring command) {
  struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
  };
  using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;
  // The pipe is made inheritable and then its read end is excluded, so the child inherits only the
  // writing end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return {};
  const UniqueHandle reader{read_end};
  UniqueHandle writer{write_end};
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  // The command line is taken by value because CreateProcessW may write into its buffer.
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return {};
  }
  const UniqueHandle process_handle{process.hProcess};
  const UniqueHandle thread_handle{process.hThread};
  writer.reset();  // the child holds the only writing end now
  // Read until the child has ended and its output is drained, rather than
  // until the pipe closes: a program the child starts (Wine's desktop
  // process, for one) may hold the writing end open long after.
  ProgramRun run;
  std::string& output = run.output;
  char chunk[4096];
  for (bool ended = false;;) {
    DWORD available = 0;
    // Peeking never blocks; the loop ends once the pipe is broken or gone.
    if (!::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) break;
    if (available == 0) {
      if (ended) break;
      // Waits at most 10 ms. After the child ends, one more peek picks up any output still
      // buffered before the loop stops on an empty pipe.
      ended = ::WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
      continue;
    }
    DWORD got = 0;
    if (!::ReadFile(read_end, chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr))
      break;
    output.append(chunk, got);
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::GetExitCodeProcess(process.hProcess, &run.exit_code);
  return run;
}

}  // namespace tovrel::testing
