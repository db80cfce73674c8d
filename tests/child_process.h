// A program the suites start and watch from outside, as a user or a shell
// would: on a pseudo-terminal of its own (its screen read, keys typed into
// it) or in a session with no terminal at all (its output collected). Every
// wait is bounded, so a program that hangs fails its test instead of the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::tests {

// How long any one wait lasts before the program is taken to hang.
inline constexpr std::chrono::seconds kPatience{20};

// Changes to the suite's environment for a child: a value, or nullopt to
// remove the name.
using Environment = std::map<std::string, std::optional<std::string>>;

enum class Attachment {
  // A new pseudo-terminal is the child's controlling terminal and its
  // standard input, output and error.
  kTerminal,
  // The same, with standard error in a pipe of its own, read by Errors().
  kTerminalErrorsApart,
  // A session of its own with no controlling terminal: standard input is
  // /dev/null, standard output and error are collected together.
  kNoTerminal,
};

// How the terminal starts: as a new one is, or as a full-screen program
// leaves it (no echo, no line editing, no output processing).
enum class TerminalMode { kAsNew, kRaw };

class ChildProcess {
 public:
  // Runs the program args[0] (a path) with `args`, in `directory` (empty for
  // the suite's own).
  ChildProcess(std::vector<std::string> args, Attachment attachment,
               const Environment& environment = {}, const std::string& directory = {});
  // Runs `body` in a forked child on a terminal of its own; the child exits
  // with what it returns.
  ChildProcess(const std::function<int()>& body, const Environment& environment, TerminalMode mode);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the child if it still runs.
  ~ChildProcess();

  bool Started() const { return pid_ > 0; }

  // Reads until `marker` has appeared `count` times in all output so far;
  // false if the output ends or stays short of it for kPatience.
  bool WaitFor(std::string_view marker, int count = 1);
  // How often `marker` has appeared once the child has had `pause` to write
  // more: for what must not happen, which no event announces.
  int CountAfter(std::string_view marker, std::chrono::milliseconds pause);
  // Types `keys` on the child's terminal.
  void Type(std::string_view keys);
  // Reads to the end of the output (or until none has come for kPatience)
  // and waits for the child to end: its exit status, or -1 if a signal ended
  // it or it had to be killed (it did not end within kPatience).
  int Finish();
  void Kill();

  // Everything read so far: what the terminal showed, or standard output and
  // error together.
  const std::string& Output() const { return output_; }
  // Standard error to its end (once the child and whatever it started have
  // closed it), with kTerminalErrorsApart.
  std::string Errors();

 private:
  enum class Reading { kText, kNothing, kEnded };

  void Start(const std::function<void()>& run, Attachment attachment, TerminalMode mode,
             const std::string& directory);
  // Reads what arrives within `wait`.
  Reading ReadSome(std::chrono::milliseconds wait);
  int Occurrences(std::string_view marker) const;

  pid_t pid_ = -1;
  int output_fd_ = -1;
  int errors_fd_ = -1;
  bool output_ended_ = false;
  std::string output_;
};

}  // namespace tovrel::tests
