// Notices on Linux and other POSIX systems, presented afresh for each notice:
// in a window when the host's environment names a graphical session and the
// window can be shown, else in the controlling terminal, acknowledged with
// Enter.
//
// A notice is not a cancellation point: cancellation of the calling thread
// is held off for the whole call, so that a thread cancelled while its
// notice is up gives the terminal back, closes what it opened and takes the
// window down before the host's next cancellation point acts on it.
#include <pthread.h>

#include <utility>

#include "notice/notice.h"
#include "notice/posix/desktop_notice_posix.h"
#include "notice/posix/terminal_notice_posix.h"
#include "notice_text/application_title.h"

namespace tovrel {
namespace {

// The calling thread is not cancelled during a notice; a cancellation
// requested meanwhile acts at its next cancellation point after the call.
class CancellationHeldOff {
 public:
  CancellationHeldOff() { ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
  CancellationHeldOff(const CancellationHeldOff&) = delete;
  CancellationHeldOff& operator=(const CancellationHeldOff&) = delete;
  ~CancellationHeldOff() { ::pthread_setcancelstate(previous_, nullptr); }

 private:
  int previous_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace

Result<NoticeSetting> ReadNoticeSetting() {
  Result<NoticeSetting> setting;
  auto title = ProgramTitle();
  if (!title.ok()) return title.status();
  setting->title = std::move(*title);
  auto window_program = DesktopNoticeProgram();
  if (!window_program.ok()) return window_program.status();
  setting->window_program = std::move(*window_program);
  return setting;
}

void ReleasePlatformNotices() noexcept {
  GiveBackTerminalMode();
}

Status ShowPlatformNotice(const NoticeSetting& setting, std::string_view text) {
  const CancellationHeldOff not_cancelled;
  const std::string_view title = setting.title.view();
  if (HasDesktopSession() && !setting.window_program.empty()) {
    switch (ShowOnDesktop(setting.window_program.c_str(), title, text)) {
      case DesktopNotice::kAcknowledged:
        return Status::Done();
      case DesktopNotice::kUnacknowledged:
        return Status::Failed("the notice window ended without being acknowledged");
      case DesktopNotice::kNotShown:
        break;
    }
  }
  return ShowOnTerminal(title, text);
}

}  // namespace tovrel
