// The helper is started with posix_spawn (no fork inside the host), in a
// process group of its own (the terminal's Ctrl+C and Ctrl+Z are the host's,
// not the window's), with every descriptor but its own channel closed and
// every signal at its default. Title and text go through a socket, not the
// command line: no length limit, nothing in the process list. The helper
// says on its channel when its window is up and when the user has
// acknowledged it; it ends with the host (it is given the host's process id
// and dies with it), not with the last holder of a descriptor, which a
// child the host forked may keep.
//
// One deadline covers the exchange until the window is up: sending the
// request, the window coming up, or a helper that closed its channel
// without a window ending. A helper past it is killed. Once the window is
// up there is no limit: the user takes the time they take.
//
// The helper is known by a process file descriptor where the system gives
// one: its process id may have been reaped by a host that reaps every child
// and handed out again. Where pidfd_open is missing or refused, the process
// id serves, checked to be our unreaped child before it is signalled.
#include "notice/posix/desktop_notice_posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/file_descriptor_posix.h"
#include "base/monotonic_clock_posix.h"
#include "notice_text/helper_channel.h"

namespace tovrel {
namespace {

// How long a window may take to come up before the notice goes to the
// terminal instead: a display that accepts the connection and never answers
// must not hang the host. A loaded machine brings a window up in a second.
constexpr long kWindowDeadlineMs = 10'000;
// How long a helper that has closed its channel after its window was up
// may take to end before it is killed.
constexpr long kEndingGraceMs = 2'000;
// How often a helper known only by its process id is looked at while it is
// waited for.
constexpr long kExitPollMs = 10;

// A posix_spawn object, made and unmade by its pair of functions.
template <typename Object, int (*Make)(Object*), int (*Unmake)(Object*)>
class SpawnObject {
 public:
  SpawnObject() : ok_(Make(&object_) == 0) {}
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  ~SpawnObject() {
    if (ok_) Unmake(&object_);
  }
  bool ok() const { return ok_; }
  Object* get() { return &object_; }

 private:
  Object object_;
  bool ok_;
};

using SpawnFileActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                     posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// Milliseconds from now until `deadline`, as poll takes them: never negative.
int MsUntil(long deadline) {
  return static_cast<int>(std::clamp(deadline - NowMs(), 0L, static_cast<long>(INT_MAX)));
}

// Our helper process from its start until it has been reaped. An object
// that goes with the helper still running kills it first: no helper
// outlives the notice it was started for.
class HelperProcess {
 public:
  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess() {
    if (running_) {
      Kill();
      WaitForEnd(-1);
    }
  }

  // Starts `path` with `channel` as its standard input and output, the
  // host's standard error, the host's process id as its argument, and
  // nothing else of the host's.
  bool Start(const char* path, int channel) {
    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) return false;
    sigset_t none;
    sigset_t every;
    ::sigemptyset(&none);
    ::sigfillset(&every);
    ::sigdelset(&every, SIGKILL);
    ::sigdelset(&every, SIGSTOP);
    char host[24];
    *std::to_chars(std::begin(host), std::end(host) - 1, ::getpid()).ptr = '\0';
    char* const arguments[] = {const_cast<char*>(path), host, nullptr};
    const short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
    running_ = ::posix_spawn_file_actions_adddup2(actions.get(), channel, STDIN_FILENO) == 0 &&
               ::posix_spawn_file_actions_adddup2(actions.get(), channel, STDOUT_FILENO) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) == 0 &&
               ::posix_spawnattr_setflags(attributes.get(), flags) == 0 &&
               ::posix_spawnattr_setpgroup(attributes.get(), 0) == 0 &&
               ::posix_spawnattr_setsigmask(attributes.get(), &none) == 0 &&
               ::posix_spawnattr_setsigdefault(attributes.get(), &every) == 0 &&
               ::posix_spawn(&pid_, path, actions.get(), attributes.get(), arguments, environ) == 0;
    // Nobody but this thread waits for the helper, so it has not been
    // reaped yet unless the host reaps every child; then it has ended.
    if (running_) pidfd_ = FileDescriptor{::pidfd_open(pid_, 0)};
    return running_;
  }

  void Kill() {
    if (!running_) return;
    if (pidfd_.get() >= 0) {
      ::pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0);
    } else if (IsOurUnreapedChild()) {
      ::kill(pid_, SIGKILL);
    }
  }

  // Its exit status once it has ended and been reaped here; -1 when it was
  // killed, or reaped by the host.
  int exit_status() const { return exit_status_; }

  // Waits until the helper has ended, and reaps it, or until `deadline`
  // (-1: no limit). True once it has ended.
  bool WaitForEnd(long deadline) {
    while (running_) {
      if (TryReap()) return true;
      if (deadline >= 0 && NowMs() >= deadline) return false;
      if (pidfd_.get() >= 0) {
        pollfd ended{pidfd_.get(), POLLIN, 0};
        ::poll(&ended, 1, deadline < 0 ? -1 : MsUntil(deadline));
      } else {
        const long pause = deadline < 0 ? kExitPollMs : std::min(kExitPollMs, deadline - NowMs());
        const timespec interval{0, std::max(pause, 1L) * 1'000'000L};
        ::nanosleep(&interval, nullptr);
      }
    }
    return true;
  }

 private:
  // Reaps the helper if it has ended. A host that reaps every child may
  // have reaped it already, or ignore SIGCHLD so that nobody can: either
  // way it has ended.
  bool TryReap() {
    siginfo_t info{};
    int waited = -1;
    do {
      info = {};
      waited = pidfd_.get() >= 0
                   ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()),
                              &info, WEXITED | WNOHANG)
                   : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
    } while (waited < 0 && errno == EINTR);
    // A kernel that opens process file descriptors but cannot wait on them
    // (Linux 5.3) is answered with the process id.
    if (waited < 0 && errno == EINVAL && pidfd_.get() >= 0) {
      pidfd_.Close();
      return TryReap();
    }
    if (waited < 0 || info.si_pid != 0) {
      running_ = false;
      if (waited == 0 && info.si_code == CLD_EXITED) exit_status_ = info.si_status;
    }
    return !running_;
  }

  // A process id names our helper only while it is our unreaped child:
  // alive, or ended and not yet waited for.
  bool IsOurUnreapedChild() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

  pid_t pid_ = -1;
  FileDescriptor pidfd_;
  bool running_ = false;
  int exit_status_ = -1;
};

// Sends all of `bytes` on `socket` by `deadline`, never blocking past it.
bool SendAll(int socket, std::string_view bytes, long deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a helper that has died must not take the host with it.
    const auto sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (NowMs() >= deadline) return false;
    pollfd room{socket, POLLOUT, 0};
    ::poll(&room, 1, MsUntil(deadline));
  }
  return true;
}

// The request, then its end.
bool SendRequest(int socket, std::string_view title, std::string_view text, long deadline) {
  const RequestHead head{title.size()};
  const bool sent = SendAll(socket, head.view(), deadline) && SendAll(socket, title, deadline) &&
                    SendAll(socket, text, deadline);
  return sent && ::shutdown(socket, SHUT_WR) == 0;
}

enum class HelperSaid { kNothing, kWindowUp, kAcknowledged };

// Reads what the helper says until it closes its channel. Its window must
// be up by `deadline`; false when it was not.
bool ListenToHelper(int socket, long deadline, HelperSaid& said) {
  char bytes[64];
  for (;;) {
    const bool window_up = said != HelperSaid::kNothing;
    if (!window_up && NowMs() >= deadline) return false;
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, window_up ? -1 : MsUntil(deadline));
    if (polled < 0 && errno != EINTR) return true;
    if (polled <= 0) continue;
    const auto got = ::recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return true;
    for (const char byte : std::string_view(bytes, static_cast<std::size_t>(got))) {
      if (byte == kAcknowledgedByte) {
        said = HelperSaid::kAcknowledged;
      } else if (byte == kWindowUpByte && said == HelperSaid::kNothing) {
        said = HelperSaid::kWindowUp;
      }
    }
  }
}

// Why the helper showed no window, from how it ended.
const char* WhyNoWindow(int helper_exit) {
  switch (helper_exit) {
    case kHelperNoDisplayServer:
      return "no display server answers where DISPLAY or WAYLAND_DISPLAY points";
    case kHelperDisplayRefused:
      return "the display server refused the connection, wanting an authorization";
    case kHelperDisplayClosed:
      return "the display server kept closing the connection during set-up";
    default:
      return "the window program ended without showing one";
  }
}

// The first notice without a window in the host process's life says why, in
// one line on standard error; later ones go to the terminal quietly. A flag
// with nothing to construct or destroy: it lives as long as the process.
constinit std::atomic<bool> noWindowTold{false};

DesktopNotice NoWindow(const char* why) {
  if (noWindowTold.exchange(true)) return DesktopNotice::kNotShown;
  const std::string_view parts[] = {
      "tovrel_plugin: no notice window, notices go to the terminal: ", why, "\n"};
  char line[512];
  std::size_t length = 0;
  for (const std::string_view part : parts) {
    const std::size_t taken = std::min(part.size(), sizeof line - length);
    std::memcpy(line + length, part.data(), taken);
    length += taken;
  }
  // One write, so that the line is not split by another thread's output.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, length);
  return DesktopNotice::kNotShown;
}

}  // namespace

bool HasDesktopSession() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

Result<OwnedText> DesktopNoticeProgram() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&DesktopNoticeProgram), &info) == 0 ||
      info.dli_fname == nullptr) {
    return OwnedText{};
  }
  char module[PATH_MAX];
  if (::realpath(info.dli_fname, module) == nullptr) return OwnedText{};
  const std::string_view path = module;
  return JoinedText({path.substr(0, path.rfind('/') + 1), kNoticeHelperName});
}

DesktopNotice ShowOnDesktop(const char* program, std::string_view title, std::string_view text) {
  if (::access(program, X_OK) != 0) return NoWindow("tovrel-notice is not beside the module");
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return NoWindow("tovrel-notice could not be started");
  }
  const FileDescriptor ours{ends[0]};
  FileDescriptor helper_end{ends[1]};
  HelperProcess helper;
  if (!helper.Start(program, helper_end.get())) {
    return NoWindow("tovrel-notice could not be started");
  }
  helper_end.Close();

  // The helper is killed on the way out of each of these.
  const long deadline = NowMs() + kWindowDeadlineMs;
  HelperSaid said = HelperSaid::kNothing;
  if (!SendRequest(ours.get(), title, text, deadline)) {
    return NoWindow("tovrel-notice did not take its request in time");
  }
  if (!ListenToHelper(ours.get(), deadline, said)) {
    return NoWindow("its window was not up in time");
  }
  // The channel is closed: the helper is ending, or one that lingers is
  // given until the deadline (or a moment, after a window) and then killed.
  const long ended_by =
      said == HelperSaid::kNothing ? deadline : std::max(deadline, NowMs() + kEndingGraceMs);
  const bool ended = helper.WaitForEnd(ended_by);
  switch (said) {
    case HelperSaid::kAcknowledged:
      return DesktopNotice::kAcknowledged;
    case HelperSaid::kWindowUp:
      return DesktopNotice::kUnacknowledged;
    case HelperSaid::kNothing:
      break;
  }
  return NoWindow(ended ? WhyNoWindow(helper.exit_status())
                        : "tovrel-notice closed its channel and did not end");
}

}  // namespace tovrel
