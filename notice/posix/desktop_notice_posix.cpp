// The helper is started with posix_spawn (no fork inside the host), with
// every descriptor but its own channel closed and every signal at its
// default. Title and text go through a socket, not the command line: no
// length limit, nothing in the process list. The helper sends one byte once
// its window is up; the socket's end of file means the helper has ended,
// whatever the host does with SIGCHLD. The helper is known by a process file
// descriptor, never by its process id, which the host may have reaped and
// the system handed out again.
#include "notice/posix/desktop_notice_posix.h"

#include <dlfcn.h>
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
#include "notice/notice_helper_exit.h"

namespace tovrel {
namespace {

// How long a window may take to come up before the notice goes to the
// terminal instead: a display that accepts the connection and never answers
// must not hang the host. A loaded machine brings a window up in a second.
constexpr int kWindowDeadlineMs = 10'000;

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

bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a helper that has died must not take the host with it.
    const auto sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The helper with its end of the socket as standard input and output, the
// host's standard error, and nothing else of the host's.
bool StartHelper(const char* path, int helper_end, pid_t& helper) {
  SpawnFileActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return false;
  sigset_t none;
  sigset_t every;
  ::sigemptyset(&none);
  ::sigfillset(&every);
  ::sigdelset(&every, SIGKILL);
  ::sigdelset(&every, SIGSTOP);
  char* const arguments[] = {const_cast<char*>(path), nullptr};
  return ::posix_spawn_file_actions_adddup2(actions.get(), helper_end, STDIN_FILENO) == 0 &&
         ::posix_spawn_file_actions_adddup2(actions.get(), helper_end, STDOUT_FILENO) == 0 &&
         ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) == 0 &&
         ::posix_spawnattr_setflags(attributes.get(),
                                    POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
         ::posix_spawnattr_setsigmask(attributes.get(), &none) == 0 &&
         ::posix_spawnattr_setsigdefault(attributes.get(), &every) == 0 &&
         ::posix_spawn(&helper, path, actions.get(), attributes.get(), arguments, environ) == 0;
}

long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

enum class HelperEnd { kAfterItsWindow, kWithoutAWindow, kWindowLate };

// Blocks until the helper has closed its end, that is, until it has ended.
// Its window must be up within the deadline; once it is, there is no limit:
// the user takes the time they take.
HelperEnd WaitForHelper(int socket) {
  bool shown = false;
  const long deadline = NowMs() + kWindowDeadlineMs;
  char bytes[64];
  for (;;) {
    const long left = deadline - NowMs();
    if (!shown && left <= 0) return HelperEnd::kWindowLate;
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, shown ? -1 : static_cast<int>(left));
    if (polled < 0 && errno != EINTR)
      return shown ? HelperEnd::kAfterItsWindow : HelperEnd::kWithoutAWindow;
    if (polled <= 0) continue;
    const auto got = ::read(socket, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return shown ? HelperEnd::kAfterItsWindow : HelperEnd::kWithoutAWindow;
    shown = true;
  }
}

// Waits for the helper to end and reaps it; its exit status, or -1 when it
// was killed or cannot be known. The host may have reaped it already, or
// ignore SIGCHLD so that nobody can: either way it has ended.
int Reap(int helper) {
  siginfo_t info{};
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(helper), &info, WEXITED) < 0) {
    if (errno != EINTR) return -1;
  }
  return info.si_code == CLD_EXITED ? info.si_status : -1;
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

bool NoWindow(const char* why) {
  if (noWindowTold.exchange(true)) return false;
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
  return false;
}

// Ends a helper that will not do what it was started for.
void EndHelper(int helper) {
  if (helper >= 0) ::pidfd_send_signal(helper, SIGKILL, nullptr, 0);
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

bool ShowOnDesktop(const char* program, std::string_view title, std::string_view text) {
  if (::access(program, X_OK) != 0) return NoWindow("tovrel-notice is not beside the module");
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return NoWindow("tovrel-notice could not be started");
  }
  FileDescriptor ours{ends[0]};
  FileDescriptor helper_end{ends[1]};
  pid_t started = 0;
  if (!StartHelper(program, helper_end.get(), started)) {
    return NoWindow("tovrel-notice could not be started");
  }
  helper_end.Close();
  // Nobody but this thread waits for the helper, so it has not been reaped
  // yet unless the host reaps every child; then it has already ended.
  const FileDescriptor helper{::pidfd_open(started, 0)};

  // The title's length, a line break, the title, then the text to the end.
  char length[24];
  const auto written = std::to_chars(std::begin(length), std::end(length), title.size());
  *written.ptr = '\n';
  const bool sent =
      SendAll(ours.get(), {length, static_cast<std::size_t>(written.ptr + 1 - length)}) &&
      SendAll(ours.get(), title) && SendAll(ours.get(), text);
  // Either way the helper must not wait for more: it gets the end of the
  // request, and one that did not get all of it is ended.
  ::shutdown(ours.get(), SHUT_WR);
  HelperEnd end = HelperEnd::kWithoutAWindow;
  if (sent) {
    end = WaitForHelper(ours.get());
  } else {
    EndHelper(helper.get());
  }
  if (end == HelperEnd::kWindowLate) EndHelper(helper.get());
  const int helper_exit = helper.get() >= 0 ? Reap(helper.get()) : -1;
  if (end == HelperEnd::kWindowLate) return NoWindow("its window was not up in time");
  if (end == HelperEnd::kWithoutAWindow) return NoWindow(WhyNoWindow(helper_exit));
  return true;
}

}  // namespace tovrel
