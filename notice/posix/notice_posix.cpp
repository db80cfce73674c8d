// Notices on Linux and other POSIX systems, presented afresh for each notice:
// in a window when the host's environment names a graphical session and the
// window can be shown, else in the controlling terminal, acknowledged with
// Enter. The terminal is opened for each notice, so a host whose standard
// streams are redirected still reaches its user.
//
// The host may have its terminal in any mode (a full-screen program reads
// keys one by one, with no echo and no output processing): for the notice it
// is put in line mode with echo and back exactly as it was afterwards. Only a
// host in the terminal's foreground can show a notice there; one in the
// background would be stopped for reading from it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/file_descriptor_posix.h"
#include "notice/application_title.h"
#include "notice/notice.h"
#include "notice/posix/desktop_notice_posix.h"
#include "notice/visible_text.h"

namespace tovrel {
namespace {

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Status::Failed("cannot write the notice to the terminal");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Status::Done();
}

// Blocks until the user ends a line. The end of input (Ctrl+D, a terminal
// that hangs up) or a read error is no acknowledgement.
Status WaitForEnter(int fd) {
  char line[256];
  for (;;) {
    const auto got = ::read(fd, line, sizeof line);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Status::Failed("the terminal ended before the notice was acknowledged");
    if (std::string_view(line, static_cast<std::size_t>(got)).find('\n') !=
        std::string_view::npos) {
      return Status::Done();
    }
  }
}

// One terminal notice at a time in the process: notices of two host threads
// would mix on the screen and take each other's Enter.
constinit pthread_mutex_t terminalTurn = PTHREAD_MUTEX_INITIALIZER;

class TerminalTurn {
 public:
  TerminalTurn() { ::pthread_mutex_lock(&terminalTurn); }
  TerminalTurn(const TerminalTurn&) = delete;
  TerminalTurn& operator=(const TerminalTurn&) = delete;
  ~TerminalTurn() { ::pthread_mutex_unlock(&terminalTurn); }
};

// Should the host be moved to the background while its notice is up, its
// read fails instead of stopping it, and settings are still restored.
class JobControlSignalsBlocked {
 public:
  JobControlSignalsBlocked() {
    sigset_t blocked;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGTTIN);
    ::sigaddset(&blocked, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  JobControlSignalsBlocked(const JobControlSignalsBlocked&) = delete;
  JobControlSignalsBlocked& operator=(const JobControlSignalsBlocked&) = delete;
  ~JobControlSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// The terminal in line mode for a notice, the host's own mode again when
// this object goes.
class NoticeLineMode {
 public:
  explicit NoticeLineMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &host_) != 0) return;
    termios notice = host_;
    notice.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
    notice.c_iflag |= ICRNL;
    notice.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
    notice.c_oflag |= OPOST | ONLCR;
    notice.c_cc[VMIN] = 1;
    notice.c_cc[VTIME] = 0;
    // Discards what was typed before the notice came up: an Enter meant for
    // something earlier must not dismiss it unseen.
    set_ = ::tcsetattr(fd_, TCSAFLUSH, &notice) == 0;
  }
  NoticeLineMode(const NoticeLineMode&) = delete;
  NoticeLineMode& operator=(const NoticeLineMode&) = delete;
  ~NoticeLineMode() {
    if (set_) ::tcsetattr(fd_, TCSADRAIN, &host_);
  }
  bool set() const { return set_; }

 private:
  int fd_;
  termios host_{};
  bool set_ = false;
};

// Writes `text` made visible for a terminal of `charset`, a buffer at a
// time: however long the text, the notice holds no more of it than that.
Status WriteVisible(int fd, std::string_view text, Charset charset) {
  char visible[4096];
  while (!text.empty()) {
    const std::size_t written = WriteVisibleText(text, charset, visible, sizeof visible);
    if (auto sent = WriteAll(fd, {visible, written}); !sent.ok()) return sent;
  }
  return Status::Done();
}

// The notice as the terminal shows it. The terminal decodes UTF-8 only when
// the host's locale says so (whether or not the host ever called setlocale);
// otherwise bytes from 0x80 up would reach it raw, and some are controls.
Status WriteNotice(int fd, std::string_view title, std::string_view text) {
  const Charset charset =
      CharsetOfLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  Status written = WriteAll(fd, "\n[ ");
  if (written.ok()) written = WriteVisible(fd, title, charset);
  if (written.ok()) written = WriteAll(fd, " ]\n");
  if (written.ok()) written = WriteVisible(fd, text, charset);
  if (written.ok()) written = WriteAll(fd, "\n[ OK ] press Enter ");
  return written;
}

Status ShowOnTerminal(std::string_view title, std::string_view text) {
  const TerminalTurn turn;
  const JobControlSignalsBlocked job_control;
  const FileDescriptor terminal{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
  if (terminal.get() < 0) return Status::Failed("no controlling terminal to show the notice on");
  if (::tcgetpgrp(terminal.get()) != ::getpgrp()) {
    return Status::Failed("the host is not in its terminal's foreground");
  }
  const NoticeLineMode line_mode{terminal.get()};
  if (!line_mode.set()) return Status::Failed("cannot set the terminal up for the notice");
  if (auto written = WriteNotice(terminal.get(), title, text); !written.ok()) return written;
  return WaitForEnter(terminal.get());
}

}  // namespace

Result<NoticeSetting> SystemNoticeSetting() {
  Result<NoticeSetting> setting;
  auto title = ProgramTitle();
  if (!title.ok()) return title.status();
  setting->title = std::move(*title);
  auto window_program = DesktopNoticeProgram();
  if (!window_program.ok()) return window_program.status();
  setting->window_program = std::move(*window_program);
  return setting;
}

Status ShowSystemNotice(const NoticeSetting& setting, std::string_view text) {
  const std::string_view title = setting.title.view();
  if (HasDesktopSession() && !setting.window_program.empty() &&
      ShowOnDesktop(setting.window_program.c_str(), title, text)) {
    return Status::Done();
  }
  return ShowOnTerminal(title, text);
}

}  // namespace tovrel
