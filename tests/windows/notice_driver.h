// Drives the module's notices from the test host's own thread, as a user at
// the screen would: the host's notice watcher finds each notice as it comes
// up, and the driver records what it shows and acts on it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "notice_probe_win32.h"

namespace tovrel::testing {

// What a notice showed when it first came up.
struct SeenNotice {
  HWND window = nullptr;
  std::string title;
  std::string message;
  std::string button_text;
  LONG_PTR style = 0;
  LONG_PTR ex_style = 0;
  LONG_PTR button_style = 0;
  RECT rect{};
  RECT message_rect{};  // screen coordinates
  RECT button_rect{};   // screen coordinates
  HWND owner = nullptr;
  bool button_focused = false;
  bool active = false;
  bool has_icon = false;
};

// Decides what happens to the active notice on each tick. `ticks` counts the
// ticks this notice has been active, from 0 at first sight. Return true once
// it has been dealt with (the driver then waits for it to go).
using NoticeAction = std::function<bool(const SeenNotice& notice, int ticks)>;

class NoticeDriver {
 public:
  // With no action a notice is acknowledged with its OK button at first sight.
  explicit NoticeDriver(NoticeAction action = nullptr);
  NoticeDriver(const NoticeDriver&) = delete;
  NoticeDriver& operator=(const NoticeDriver&) = delete;

  std::vector<SeenNotice> seen;

 private:
  void Serve(HWND notice, int ticks);

  NoticeAction action_;
  std::vector<HWND> dealt_with_;
  host::NoticeWatcher watcher_;  // last: it calls Serve from its first tick
};

// Acknowledges with the OK button at first sight.
bool PressOkAtOnce(const SeenNotice& notice, int ticks);

// Real keyboard input through the system's input queue: `modifiers` are held
// while `key` is pressed.
void TypeKey(WORD key, std::initializer_list<WORD> modifiers = {});

std::string ModuleBeside(const char* file_name);

// `text` in UTF-16 as the system converts it from the ANSI code page.
std::wstring FromAnsi(const std::string& text);

// `text` in UTF-8.
std::string Utf8(const std::wstring& text);

// How a program run ended: all it wrote to standard output and standard
// error, and its exit status (kNotRun when it could not be started).
struct ProgramRun {
  static constexpr DWORD kNotRun = ~DWORD{0};
  std::string output;
  DWORD exit_code = kNotRun;
};

// Runs `program` with the command line `command` (the program's name first)
// until it ends.
ProgramRun RunProgram(const std::wstring& program, std::wstring command);

// What RunProgram gives of a run but its exit status.
std::string RunCapturingOutput(const std::string& program, std::string command);
std::string RunCapturingOutput(const std::wstring& program, std::wstring command);

}  // namespace tovrel::testing
