// A host with habits that a desktop notice must survive. It keeps a
// descriptor open that it did not mark close-on-exec (its own program file),
// loads the module, makes calls and prints what came back:
//   desktop_test_host MODULE [HABIT] [CALLS]
// HABIT: --ignore-sigchld | --reap-children | --chdir (leaves its directory
// once the module is loaded) | --close-stderr
// CALLS: --tags N (N ParseTag calls; one without) | --notify KIND (one
// ReceiveNotify with a megabyte of KIND: words, run, lines, random or breaks:
// line breaks and then "the last line")
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

void ReapEveryChild(int) {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// A megabyte of one kind of text that is hard to show.
std::string Megabyte(const std::string& kind) {
  constexpr std::size_t kSize = 1u << 20;
  std::mt19937 random(7);
  std::string text;
  text.reserve(kSize + 100);
  if (kind == "run") {
    text.assign(kSize, 'x');
  } else if (kind == "lines") {
    for (int line = 0; text.size() < kSize; ++line) {
      std::string one = "line " + std::to_string(line) + " ";
      one.resize(79, 'y');
      text += one + "\n";
    }
  } else if (kind == "breaks") {
    text.assign(kSize - 13, '\n');
    text += "the last line";
  } else if (kind == "random") {
    while (text.size() < kSize) text += static_cast<char>(1 + random() % 255);
  } else {
    while (text.size() < kSize) {
      std::string word(1 + random() % 10, 'a');
      for (char& c : word) c = static_cast<char>('a' + random() % 26);
      text += word + " ";
    }
  }
  text.resize(kSize);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: desktop_test_host MODULE [HABIT] [CALLS]\n");
    return 2;
  }
  const int inheritable = ::open("/proc/self/exe", O_RDONLY);  // no O_CLOEXEC
  int tags = 1;
  std::string notify;
  bool change_directory = false;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--ignore-sigchld") ::signal(SIGCHLD, SIG_IGN);
    if (option == "--reap-children") {
      struct sigaction reaper {};
      reaper.sa_handler = ReapEveryChild;
      ::sigaction(SIGCHLD, &reaper, nullptr);
    }
    if (option == "--chdir") change_directory = true;
    if (option == "--close-stderr") ::close(STDERR_FILENO);
    if (option == "--tags" && i + 1 < argc) tags = std::atoi(argv[++i]);
    if (option == "--notify" && i + 1 < argc) notify = argv[++i];
  }
  void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::printf("desktop_test_host: %s\n", ::dlerror());
    return 1;
  }
  if (change_directory && ::chdir("/") != 0) return 1;
  if (!notify.empty()) {
    using ReceiveNotify =
        std::int32_t (*)(std::uintptr_t, const char*, std::uintptr_t, std::uintptr_t);
    const std::string text = Megabyte(notify);
    const auto answer =
        reinterpret_cast<ReceiveNotify>(::dlsym(module, "ReceiveNotify"))(0, text.c_str(), 0, 0);
    std::printf("ReceiveNotify -> %d\n", answer);
  }
  using ParseTag = std::int32_t (*)(const char*, std::uintptr_t, char*);
  const auto parse_tag = reinterpret_cast<ParseTag>(::dlsym(module, "ParseTag"));
  for (int call = 1; call <= (notify.empty() ? tags : 0); ++call) {
    char result[8] = {};
    const std::string tag = "call " + std::to_string(call);
    const auto answer = parse_tag(tag.c_str(), 0, result);
    std::printf("ParseTag(%s) -> %d \"%s\" (descriptor %d kept)\n", tag.c_str(), answer, result,
                inheritable);
    std::fflush(stdout);
  }
  ::dlclose(module);
  return 0;
}
