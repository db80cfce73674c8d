// Notices on Linux and other POSIX systems, presented afresh for each notice:
// in a window when the host's environment names a graphical session and the
// window can be shown, else in the controlling terminal, acknowledged with
// Enter. The terminal is opened for each notice, so a host whose standard
// streams are redirected still reaches its user.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file_descriptor_posix.h"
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

// Blocks until a line ends or input ends; a terminal that hangs up ends the
// notice as a quit would.
void WaitForEnter(int fd) {
  char byte = 0;
  for (;;) {
    const auto got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == '\n' || byte == '\r') return;
  }
}

Result<OwnedText> NoticeScreen(std::string_view title, std::string_view text) {
  OwnedText screen;
  Status built = screen.Append("\n[ ");
  if (built.ok()) built = AppendVisibleText(screen, title);
  if (built.ok()) built = screen.Append(" ]\n");
  if (built.ok()) built = AppendVisibleText(screen, text);
  if (built.ok()) built = screen.Append("\n[ OK ] press Enter ");
  if (!built.ok()) return built;
  return screen;
}

Status ShowOnTerminal(std::string_view title, std::string_view text) {
  const FileDescriptor terminal{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
  if (terminal.get() < 0) return Status::Failed("no controlling terminal to show the notice on");
  const auto screen = NoticeScreen(title, text);
  if (!screen.ok()) return screen.status();
  if (auto written = WriteAll(terminal.get(), screen->view()); !written.ok()) return written;
  WaitForEnter(terminal.get());
  return Status::Done();
}

}  // namespace

Status ShowSystemNotice(std::string_view title, std::string_view text) {
  if (HasDesktopSession() && ShowOnDesktop(title, text)) return Status::Done();
  return ShowOnTerminal(title, text);
}

}  // namespace tovrel
