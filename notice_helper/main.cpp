// tovrel-notice: shows one notice of the module in a window on the user's
// desktop, for the module's Linux build. It reads the request from standard
// input, shows the window, tells the module on standard output once the
// window is up and once the user has acknowledged it (Enter, Esc, the close
// box, the OK button or its accessible action), and then exits
// (notice/helper_channel.h). It also exits when the module can no longer
// hear it, and dies with its host, whose process id is its argument: a child
// the host forked may hold the channel for long after the host is gone. Its
// exit status says why it showed no window. Nothing it or the toolkit says
// goes to standard error.
//
// The texts are 8-bit: valid UTF-8 is shown as it is (a window always reads
// UTF-8), anything else visibly, by the rule the terminal notice follows on
// a UTF-8 terminal; C1 controls are shown visibly too. The text is plain
// text, never markup.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "notice_helper/display_probe.h"
#include "notice_helper/notice_window.h"
#include "notice_helper/request.h"
#include "notice_helper/shown_notice.h"
#include "notice_text/helper_channel.h"

namespace {

// A host that runs with standard error (or another of 0-2) closed would have
// the next descriptor opened here, the display connection, take its place:
// the toolkit's warnings would then be written into the connection.
void FillStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// Ends this program with its host: at once if the host has gone already,
// else as soon as it goes. Without the host's process id (started by hand)
// the parent at start is taken for it.
bool TieToHost(int argc, char** argv) {
  pid_t host = 0;
  if (argc > 1) {
    const std::string_view given = argv[1];
    const auto parsed = std::from_chars(given.data(), given.data() + given.size(), host);
    if (parsed.ec != std::errc() || parsed.ptr != given.data() + given.size()) return false;
  } else {
    host = ::getppid();
  }
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == host;
}

// The channel to the module moves to a descriptor nothing started from here
// inherits: the module waits for it to close, which must mean that this
// program has ended. Standard input and output become /dev/null. The
// channel's descriptor, or -1.
int TakeChannel() {
  const int channel = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (channel < 0 || null < 0) return -1;
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  return channel;
}

}  // namespace

int main(int argc, char** argv) {
  if (!TieToHost(argc, argv)) return tovrel::kHelperBadRequest;
  // In a process group of its own this program is in the terminal's
  // background: a line on standard error must not stop it.
  ::signal(SIGTTOU, SIG_IGN);
  FillStandardDescriptors();
  tovrel::helper::ReceivedRequest request;
  if (!tovrel::helper::ReadRequest(request)) return tovrel::kHelperBadRequest;
  tovrel::helper::Notice notice;
  notice.report = TakeChannel();
  if (notice.report < 0) return tovrel::kHelperBadRequest;

  if (const int unopened = tovrel::helper::OpenDisplay(argc, argv); unopened != 0) return unopened;
  if (!tovrel::helper::ShowNoticeWindow(notice, request.title, request.text)) {
    return tovrel::kHelperBadRequest;
  }
  gtk_main();
  return notice.failed ? tovrel::kHelperBadRequest : tovrel::kHelperAcknowledged;
}
