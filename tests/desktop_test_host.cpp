// A host with habits that a desktop notice must survive: it ignores SIGCHLD
// (or reaps every child itself), and it keeps a descriptor open that it did
// not mark close-on-exec. It loads the module, makes one ParseTag call (or,
// with --notify-bytes, one ReceiveNotify call with a text that long) and
// prints what came back.
//   desktop_test_host MODULE [--ignore-sigchld | --reap-children | --notify-bytes N]
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void ReapEveryChild(int) {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: desktop_test_host MODULE [OPTION]\n");
    return 2;
  }
  if (argc > 2 && std::strcmp(argv[2], "--ignore-sigchld") == 0) ::signal(SIGCHLD, SIG_IGN);
  if (argc > 2 && std::strcmp(argv[2], "--reap-children") == 0) {
    struct sigaction reaper {};
    reaper.sa_handler = ReapEveryChild;
    ::sigaction(SIGCHLD, &reaper, nullptr);
  }
  const int inheritable = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
  void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "desktop_test_host: %s\n", ::dlerror());
    return 1;
  }
  if (argc > 3 && std::strcmp(argv[2], "--notify-bytes") == 0) {
    std::string text;
    const auto size = static_cast<std::size_t>(std::atol(argv[3]));
    while (text.size() < size) text += "host text ";
    text.resize(size);
    using ReceiveNotify =
        std::int32_t (*)(std::uintptr_t, const char*, std::uintptr_t, std::uintptr_t);
    const auto answer =
        reinterpret_cast<ReceiveNotify>(::dlsym(module, "ReceiveNotify"))(0, text.c_str(), 0, 0);
    std::printf("ReceiveNotify -> %d\n", answer);
    ::dlclose(module);
    return 0;
  }
  using ParseTag = std::int32_t (*)(const char*, std::uintptr_t, char*);
  char result[8] = {};
  const auto answer = reinterpret_cast<ParseTag>(::dlsym(module, "ParseTag"))("abc", 0, result);
  std::printf("ParseTag -> %d \"%s\" (descriptor %d kept)\n", answer, result, inheritable);
  ::dlclose(module);
  return 0;
}
