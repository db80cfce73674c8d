// Finding, reading and watching the module's notices from the host's side:
// a notice is a dialog-class top-level window of the thread with a static for
// the message and an OK button.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tovrel::host {

// The calling thread's notice that takes input now (the innermost one), or
// null when none is up.
HWND FindActiveNotice();

std::string WindowText(HWND window);

// The notice's static control, which holds the message.
HWND NoticeMessageControl(HWND notice);

// The message as the notice's static control holds it.
std::string NoticeMessage(HWND notice);

HWND NoticeOkButton(HWND notice);

// Dismisses the notice as its OK button would.
void PressOk(HWND notice);

// Watches the calling thread's notices from a thread timer. A notice's modal
// loop dispatches the thread's timer messages like any other, so the watcher
// runs while a call waits on its notice, the load notice inside LoadLibrary
// included. On each tick the notice that takes input now goes to the handler
// with the number of ticks it was seen on before (0 at first sight).
// Watchers nest: the newest is served, and the one before it again once it
// goes.
class NoticeWatcher {
 public:
  using Handler = std::function<void(HWND notice, int ticks)>;
  static constexpr UINT kTickMs = 10;

  explicit NoticeWatcher(Handler handler);
  ~NoticeWatcher();
  NoticeWatcher(const NoticeWatcher&) = delete;
  NoticeWatcher& operator=(const NoticeWatcher&) = delete;

 private:
  struct Watched {
    HWND window;
    int ticks;
  };
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  void Tick();

  Handler handler_;
  std::vector<Watched> watched_;
  NoticeWatcher* previous_ = nullptr;
  UINT_PTR timer_ = 0;
};

// The screen rectangle that the thread's visible notices cover together (an
// outer notice with a nested one over it, say).
RECT VisibleNoticesRect();

// What `dc` shows inside `area`, as a 24-bit BMP holds it: bottom-up rows of
// colours, each padded to four bytes. Empty when it cannot be read.
std::vector<unsigned char> ReadPixels(HDC dc, const RECT& area);

// Saves what the screen shows inside `area` as a 24-bit BMP.
bool SaveScreenImage(const RECT& area, const std::string& path);

}  // namespace tovrel::host
