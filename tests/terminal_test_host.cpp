// A host with terminal habits that a terminal notice must survive. It loads
// the module and makes ParseTag calls, then prints what came back:
//   terminal_test_host MODULE --raw          its terminal as a full-screen program
//                                            keeps it: keys one by one, VMIN=0, no
//                                            echo, no output processing
//   terminal_test_host MODULE --two-threads  two threads call at once
//   terminal_test_host MODULE --background [--ignore-sigttin]
//                                            the calls come from a process in a
//                                            background process group
//   terminal_test_host MODULE --load-after-line
//                                            loads the module once a line has been
//                                            typed (meanwhile its program file can
//                                            be replaced)
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using ParseTag = std::int32_t (*)(const char*, std::uintptr_t, char*);

// Loads the module and calls ParseTag with `tag`; prints the answer.
int LoadAndTag(const char* module_path, const char* tag) {
  void* module = ::dlopen(module_path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "terminal_test_host: %s\n", ::dlerror());
    return 1;
  }
  char result[8] = {};
  const auto answer = reinterpret_cast<ParseTag>(::dlsym(module, "ParseTag"))(tag, 0, result);
  std::printf("ParseTag(%s) -> %d \"%s\"\r\n", tag, answer, result);
  std::fflush(stdout);
  ::dlclose(module);
  return 0;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: terminal_test_host MODULE --raw|--two-threads|--background\n");
    return 2;
  }
  const char* module = argv[1];
  const std::string mode = argv[2];
  if (mode == "--raw") {
    termios raw{};
    ::tcgetattr(STDIN_FILENO, &raw);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const int status = LoadAndTag(module, "raw");
    termios after{};
    ::tcgetattr(STDIN_FILENO, &after);
    std::printf("terminal settings %s\r\n", SameSettings(raw, after) ? "kept" : "changed");
    return status;
  }
  if (mode == "--two-threads") {
    void* loaded = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) return 1;
    std::thread first([&] { LoadAndTag(module, "first"); });
    std::thread second([&] { LoadAndTag(module, "second"); });
    first.join();
    second.join();
    ::dlclose(loaded);
    return 0;
  }
  if (mode == "--load-after-line") {
    std::printf("waiting for a line\n");
    std::fflush(stdout);
    char line[64];
    if (::read(STDIN_FILENO, line, sizeof line) <= 0) return 1;
    return LoadAndTag(module, "after");
  }
  if (mode == "--background") {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setpgid(0, 0);
      if (argc > 3 && std::strcmp(argv[3], "--ignore-sigttin") == 0) ::signal(SIGTTIN, SIG_IGN);
      ::_exit(LoadAndTag(module, "background"));
    }
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      std::printf("the background host was stopped\n");
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return 1;
    }
    std::printf("the background host ended with %d\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
  }
  return 2;
}
