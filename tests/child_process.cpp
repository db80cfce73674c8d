/*
 * Starts a child process, either an exec'd program or a forked function, on a fresh
 * pseudo-terminal or in a session with no terminal, and reads what it writes. Both constructors
 * lead to Start, which sets pid_, output_fd_ and errors_fd_. All reading goes through ReadSome,
 * which appends to output_ and latches output_ended_ once the stream ends. WaitFor and CountAfter
 * read against a deadline and count markers in all output so far, so a marker seen earlier still
 * counts. Finish drains the output, then reaps the child and clears pid_ so the destructor neither
 * kills nor waits again.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace tovrel::tests {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers point into the strings of `texts`, which must outlive them unchanged; the trailing
// null ends the array as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The suite's environment with `changes` made, built before the fork: a
// child of a process with threads may not allocate before it execs.
std::vector<std::string> ChangedEnvironment(const Environment& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // A name is the text before the first '='; every name in `changes` is dropped here and
    // re-added below only if it has a value, so {"LANG": nullopt} removes LANG.
    if (changes.count(std::string(text.substr(0, text.find('=')))) == 0) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

int Milliseconds(Clock::duration duration) {
  // Rounds up, so 0.2 ms left becomes 1 ms rather than a zero timeout that returns at once; an
  // overdue deadline gives 0.
  const auto count = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  return count < 0 ? 0 : static_cast<int>(count);
}

// Whether process `pid` (a child not yet waited for) ends within `wait`; on
// a system that cannot tell, the wait is left to waitpid.
bool EndsWithin(pid_t pid, std::chrono::milliseconds wait) {
  const int handle = ::pidfd_open(pid, 0);
  // Without a pidfd the answer is true, so Finish goes straight to a blocking waitpid instead of
  // killing.
  if (handle < 0) return true;
  pollfd ended{handle, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&ended, 1, static_cast<int>(wait.count()));
  } while (ready < 0 && errno == EINTR);
  ::close(handle);
  return ready > 0;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> args, Attachment attachment,
                           const Environment& environment, const std::string& directory) {
  // argv and envp point into `args` and `entries`, which live until Start returns, so execve in
  // the child still sees them.
  auto argv = Pointers(args);
  auto entries = ChangedEnvironment(environment);
  auto envp = Pointers(entries);
  Start([&] { ::execve(argv[0], argv.data(), envp.data()); }, attachment, TerminalMode::kAsNew,
        directory);
}

ChildProcess::ChildProcess(const std::function<int()>& body, const Environment& environment,
                           TerminalMode mode) {
  // A test body runs in the suite's own program, which has no threads when
  // it forks: the child may change its environment itself.
  Start(
      [&] {
        for (const auto& [name, value] : environment) {
          if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
          } else {
            ::unsetenv(name.c_str());
          }
        }
        ::_exit(body());
      },
      Attachment::kTerminal, mode, {});
}

void ChildProcess::Start(const std::function<void()>& run, Attachment attachment, TerminalMode mode,
                         const std::string& directory) {
  int errors[2] = {-1, -1};
  if (attachment == Attachment::kNoTerminal) {
    int out[2];
    // Without a pipe no child is started: pid_ stays -1 and Started() is false.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
      const int nothing = ::open("/dev/null", O_RDONLY);
      ::dup2(nothing, STDIN_FILENO);
    }
    ::close(out[1]);
    output_fd_ = out[0];
  } else {
    if (attachment == Attachment::kTerminalErrorsApart && ::pipe2(errors, O_CLOEXEC) != 0) {
      return;
    }
    termios raw{};
    ::cfmakeraw(&raw);
    // A null termios leaves the new terminal's defaults (kAsNew); kRaw passes the cfmakeraw
    // settings.
    pid_ = ::forkpty(&output_fd_, nullptr, mode == TerminalMode::kRaw ? &raw : nullptr, nullptr);
    if (pid_ == 0 && errors[1] >= 0) ::dup2(errors[1], STDERR_FILENO);
    if (errors[1] >= 0) ::close(errors[1]);
    errors_fd_ = errors[0];
    // Only this child is on the terminal: later ones do not inherit its
    // other side.
    if (output_fd_ >= 0) ::fcntl(output_fd_, F_SETFD, FD_CLOEXEC);
  }
  if (pid_ == 0) {
    // Exit status 126 means the directory could not be entered, 127 that execve returned; a forked
    // body calls _exit itself and never reaches 127. A failed fork leaves pid_ at -1 and skips
    // this.
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
    run();
    ::_exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) ::close(output_fd_);
  if (errors_fd_ >= 0) ::close(errors_fd_);
}

ChildProcess::Reading ChildProcess::ReadSome(std::chrono::milliseconds wait) {
  if (output_ended_ || output_fd_ < 0) return Reading::kEnded;
  pollfd ready{output_fd_, POLLIN, 0};
  const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
  // Poll is not retried on EINTR: it reads as kNothing, and callers loop against their own
  // deadlines.
  if (polled == 0 || (polled < 0 && errno == EINTR)) return Reading::kNothing;
  char chunk[65536];
  // Any other poll error gives -1 here, so the output is taken as ended.
  const auto got = polled > 0 ? ::read(output_fd_, chunk, sizeof chunk) : -1;
  if (got < 0 && errno == EINTR) return Reading::kNothing;
  // A terminal whose other side every process has closed reads as an error
  // (EIO), a pipe as its end.
  if (got <= 0) {
    output_ended_ = true;
    return Reading::kEnded;
  }
  output_.append(chunk, static_cast<std::size_t>(got));
  return Reading::kText;
}

int ChildProcess::Occurrences(std::string_view marker) const {
  int found = 0;
  // Each search restarts one byte past a match, so overlapping ones count: "aa" occurs twice in
  // "aaa".
  for (auto at = output_.find(marker); at != std::string::npos; at = output_.find(marker, at + 1)) {
    ++found;
  }
  return found;
}

bool ChildProcess::WaitFor(std::string_view marker, int count) {
  const auto deadline = Clock::now() + kPatience;
  while (Occurrences(marker) < count) {
    if (Clock::now() >= deadline) return false;
    const auto left = std::chrono::milliseconds(Milliseconds(deadline - Clock::now()));
    if (ReadSome(left) == Reading::kEnded) return false;
  }
  return true;
}

int ChildProcess::CountAfter(std::string_view marker, std::chrono::milliseconds pause) {
  const auto until = Clock::now() + pause;
  while (Clock::now() < until) {
    const auto left = std::chrono::milliseconds(Milliseconds(until - Clock::now()));
    // Output that has ended cuts the pause short; the count covers what was read.
    if (ReadSome(left) == Reading::kEnded) break;
  }
  return Occurrences(marker);
}

void ChildProcess::Type(std::string_view keys) {
  ASSERT_EQ(::write(output_fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

int ChildProcess::Finish() {
  // To the end of the output, as long as the child keeps writing.
  while (ReadSome(kPatience) == Reading::kText) {
  }
  if (pid_ <= 0) return -1;
  if (!EndsWithin(pid_, kPatience)) ::kill(pid_, SIGKILL);
  int status = 0;
  const pid_t waited = ::waitpid(pid_, &status, 0);
  // The child is reaped, so the destructor must not signal or wait for this pid again.
  pid_ = -1;
  return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::Kill() {
  // Only signals; pid_ stays set so Finish or the destructor still reaps the child.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

std::string ChildProcess::Errors() {
  std::string errors;
  if (errors_fd_ < 0) return errors;
  char chunk[4096];
  for (;;) {
    pollfd ready{errors_fd_, POLLIN, 0};
    // Reads until every writer has closed the pipe, or kPatience passes with nothing new.
    if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) {
      break;
    }
    const auto got = ::read(errors_fd_, chunk, sizeof chunk);
    if (got <= 0) break;
    errors.append(chunk, static_cast<std::size_t>(got));
  }
  return errors;
}

}  // namespace tovrel::tests
