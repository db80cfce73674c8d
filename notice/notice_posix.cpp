// Notices on Linux and other POSIX systems, presented afresh for each notice:
// in a window when the host's environment names a graphical session and the
// window can be shown, else in the controlling terminal, acknowledged with
// Enter. The terminal is opened for each notice, so a host whose standard
// streams are redirected still reaches its user.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "application_title.h"
#include "desktop_notice_posix.h"
#include "file_descriptor_posix.h"
#include "notice.h"
#include "terminal_text.h"

namespace tovrel {
namespace {

constinit OwnedText applicationTitle;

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

Result<OwnedText> NoticeScreen(std::string_view text) {
  OwnedText screen;
  Status built = screen.Append("\n[ ");
  if (built.ok()) built = AppendVisibleTerminalText(screen, applicationTitle.view());
  if (built.ok()) built = screen.Append(" ]\n");
  if (built.ok()) built = AppendVisibleTerminalText(screen, text);
  if (built.ok()) built = screen.Append("\n[ OK ] press Enter ");
  if (!built.ok()) return built;
  return screen;
}

Status ShowOnTerminal(std::string_view text) {
  const FileDescriptor terminal{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
  if (terminal.get() < 0) return Status::Failed("no controlling terminal to show the notice on");
  const auto screen = NoticeScreen(text);
  if (!screen.ok()) return screen.status();
  if (auto written = WriteAll(terminal.get(), screen->view()); !written.ok()) return written;
  WaitForEnter(terminal.get());
  return Status::Done();
}

class PosixNotices final : public NoticePresenter {
 public:
  Status ShowNotice(std::string_view text) override {
    if (HasDesktopSession() && ShowOnDesktop(applicationTitle.view(), text)) return Status::Done();
    return ShowOnTerminal(text);
  }
};

constinit PosixNotices posixNotices;

// /proc/self/exe names the host's program file, not this module's.
Result<OwnedText> ProgramFilePath() {
  OwnedText path;
  for (std::size_t room = 256;; room *= 2) {
    if (auto grown = path.Resize(room); !grown.ok()) return grown;
    const auto length = ::readlink("/proc/self/exe", path.data(), room);
    if (length < 0) return OwnedText{};
    if (static_cast<std::size_t>(length) < room) {
      if (auto cut = path.Resize(static_cast<std::size_t>(length)); !cut.ok()) return cut;
      return path;
    }
  }
}

}  // namespace

NoticePresenter& SystemNotices() {
  return posixNotices;
}

Status FixApplicationTitle() {
  const auto path = ProgramFilePath();
  if (!path.ok()) return path.status();
  auto title = TitleFromProgramPath(path->view(), '/');
  if (!title.ok()) return title.status();
  applicationTitle = std::move(*title);
  return Status::Done();
}

void ReleaseApplicationTitle() noexcept {
  applicationTitle = OwnedText{};
}

}  // namespace tovrel
