// The terminal notice. The host may have its terminal in any mode (a
// full-screen program reads keys one by one, with no echo and no output
// processing): for the notice it is put in line mode with echo and back
// exactly as it was afterwards. The terminal is opened for each notice, so a
// host whose standard streams are redirected still reaches its user. Only a
// host in the terminal's foreground can show a notice there; one in the
// background would be stopped for reading from it.
#include "notice/posix/terminal_notice_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "base/file_descriptor_posix.h"
#include "notice_text/visible_text.h"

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

// A descriptor of the terminal device itself, opened anew. /dev/tty is one
// node for every terminal of the system; the device is found as one of the
// host's standard descriptors, else by its usual names. -1 when none is
// found.
FileDescriptor OpenTerminalDevice(int terminal) {
  unsigned int device = 0;
  if (::ioctl(terminal, TIOCGDEV, &device) != 0) return FileDescriptor{};
  const auto is_device = [device](const struct stat& node) {
    return S_ISCHR(node.st_mode) && node.st_rdev == static_cast<dev_t>(device);
  };
  const auto open_if_device = [&](const char* path) {
    FileDescriptor opened{::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)};
    struct stat node {};
    if (opened.get() >= 0 && (::fstat(opened.get(), &node) != 0 || !is_device(node))) {
      opened.Close();
    }
    return opened;
  };
  const auto append = [](char*& at, char* end, std::string_view text) {
    const auto room = static_cast<std::size_t>(end - at);
    const std::size_t length = std::min(text.size(), room);
    std::copy_n(text.data(), length, at);
    at += length;
  };
  const auto append_number = [](char*& at, char* end, unsigned int number) {
    at = std::to_chars(at, end, number).ptr;
  };
  char path[64];
  char* const end = std::end(path) - 1;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    struct stat node {};
    if (::fstat(fd, &node) != 0 || !is_device(node)) continue;
    char* at = path;
    append(at, end, "/proc/self/fd/");
    append_number(at, end, static_cast<unsigned int>(fd));
    *at = '\0';
    if (auto opened = open_if_device(path); opened.get() >= 0) return opened;
  }
  const unsigned int major_number = major(device);
  const unsigned int minor_number = minor(device);
  char* at = path;
  if (major_number >= 136 && major_number <= 143) {  // Unix 98 pseudo-terminals
    append(at, end, "/dev/pts/");
    append_number(at, end, (major_number - 136) * 256 + minor_number);
  } else {
    append(at, end, "/dev/char/");
    append_number(at, end, major_number);
    append(at, end, ":");
    append_number(at, end, minor_number);
  }
  *at = '\0';
  return open_if_device(path);
}

// One notice at a time on a terminal, whichever thread or process of
// whichever host shows it: notices would mix on the screen, take each
// other's Enter, and the first to end would restore its terminal mode under
// the other. The turn is a lock of the terminal device's own, taken on a
// description opened for this notice: the kernel gives it up when its
// holder ends or executes another program, and a child forked meanwhile
// holds it only until the notice gives it up. Where the device cannot be
// opened, /dev/tty serves: every terminal then shares one turn.
class TerminalTurn {
 public:
  explicit TerminalTurn(int terminal) : device_(OpenTerminalDevice(terminal)) {
    const int lock = device_.get() >= 0 ? device_.get() : terminal;
    while (::flock(lock, LOCK_EX) != 0) {
      if (errno != EINTR) return;
    }
    held_ = lock;
  }
  TerminalTurn(const TerminalTurn&) = delete;
  TerminalTurn& operator=(const TerminalTurn&) = delete;
  // Given up by hand: a child forked during the notice shares the
  // description, and would otherwise keep the turn for as long as it lives.
  ~TerminalTurn() {
    if (held_ >= 0) ::flock(held_, LOCK_UN);
  }
  bool held() const { return held_ >= 0; }

 private:
  FileDescriptor device_;
  int held_ = -1;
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
// The host's terminal mode while a notice has the terminal in its own, with
// a descriptor of the terminal to give it back through, should the module be
// unloaded meanwhile (the host ends while another thread's notice waits).
// Nothing here to construct or destroy: it lives as long as the process.
struct ModeToGiveBack {
  std::atomic<int> terminal{-1};
  termios mode{};
};
constinit ModeToGiveBack modeToGiveBack;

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
    if (!set_) return;
    // One notice has the terminal at a time (TerminalTurn); reading what the
    // one before left (-1) orders this write after all of its own for the
    // memory model as well, which knows nothing of the terminal's lock.
    if (const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0); copy >= 0) {
      [[maybe_unused]] const int left = modeToGiveBack.terminal.load(std::memory_order_acquire);
      modeToGiveBack.mode = host_;
      modeToGiveBack.terminal.store(copy, std::memory_order_release);
    }
  }
  NoticeLineMode(const NoticeLineMode&) = delete;
  NoticeLineMode& operator=(const NoticeLineMode&) = delete;
  ~NoticeLineMode() {
    if (!set_) return;
    if (const int copy = modeToGiveBack.terminal.exchange(-1); copy >= 0) ::close(copy);
    ::tcsetattr(fd_, TCSADRAIN, &host_);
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

}  // namespace

Status ShowOnTerminal(std::string_view title, std::string_view text) {
  const JobControlSignalsBlocked job_control;
  const FileDescriptor terminal{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
  if (terminal.get() < 0) return Status::Failed("no controlling terminal to show the notice on");
  if (::tcgetpgrp(terminal.get()) != ::getpgrp()) {
    return Status::Failed("the host is not in its terminal's foreground");
  }
  const TerminalTurn turn{terminal.get()};
  if (!turn.held()) return Status::Failed("cannot take the terminal's turn for the notice");
  const NoticeLineMode line_mode{terminal.get()};
  if (!line_mode.set()) return Status::Failed("cannot set the terminal up for the notice");
  if (auto written = WriteNotice(terminal.get(), title, text); !written.ok()) return written;
  return WaitForEnter(terminal.get());
}

void GiveBackTerminalMode() noexcept {
  const int terminal = modeToGiveBack.terminal.exchange(-1, std::memory_order_acquire);
  if (terminal < 0) return;
  ::tcsetattr(terminal, TCSANOW, &modeToGiveBack.mode);
  ::close(terminal);
}

}  // namespace tovrel
