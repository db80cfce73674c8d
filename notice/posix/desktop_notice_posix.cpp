// The helper is started with posix_spawn (no fork inside the host), with
// every descriptor but its own channel closed and every signal at its
// default. Title and text go through a socket, not the command line: no
// length limit, nothing in the process list. The helper sends one byte once
// its window is up; the socket's end of file means the helper has ended,
// whatever the host does with SIGCHLD.
#include "notice/posix/desktop_notice_posix.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iterator>

#include "base/file_descriptor_posix.h"

namespace tovrel {
namespace {

// The helper beside this module's own file, never one found on PATH.
Result<OwnedText> HelperPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&HelperPath), &info) == 0 || info.dli_fname == nullptr) {
    return Status::Failed("cannot find the module's own file");
  }
  const std::string_view module = info.dli_fname;
  const auto slash = module.rfind('/');
  const std::string_view directory = slash == std::string_view::npos
                                         ? std::string_view(".")
                                         : std::string_view(module.data(), slash);
  return JoinedText({directory, "/", kNoticeHelperName});
}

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

// Blocks until the helper has closed its end, that is, until it has ended;
// true when it said its window was up.
bool WaitForHelper(int socket) {
  bool shown = false;
  char bytes[64];
  for (;;) {
    const auto got = ::read(socket, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return shown;
    shown = true;
  }
}

// Reaps the helper. The host may have reaped it already, or ignore SIGCHLD
// so that nobody can: either way it has ended.
void Reap(pid_t helper) {
  int status = 0;
  while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool HasDesktopSession() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool ShowOnDesktop(std::string_view title, std::string_view text) {
  const auto path = HelperPath();
  if (!path.ok() || ::access(path->c_str(), X_OK) != 0) return false;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  FileDescriptor ours{ends[0]};
  FileDescriptor helper_end{ends[1]};
  pid_t helper = 0;
  if (!StartHelper(path->c_str(), helper_end.get(), helper)) return false;
  helper_end.Close();

  // The title's length, a line break, the title, then the text to the end.
  char length[24];
  const auto written = std::to_chars(std::begin(length), std::end(length), title.size());
  *written.ptr = '\n';
  const bool sent =
      SendAll(ours.get(), {length, static_cast<std::size_t>(written.ptr + 1 - length)}) &&
      SendAll(ours.get(), title) && SendAll(ours.get(), text);
  if (sent) ::shutdown(ours.get(), SHUT_WR);
  const bool shown = WaitForHelper(ours.get());
  Reap(helper);
  return shown;
}

}  // namespace tovrel
