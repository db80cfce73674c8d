// A C++ host as many are written: one plug-in manager, a static object, owns
// the module; main loads it and makes a call, and the manager's destructor,
// run by exit after main returns, says goodbye (Uninitialize) and unloads it.
//   manager_host MODULE
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "plugin_abi.h"

namespace {

class PluginManager {
 public:
  PluginManager() = default;
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;
  ~PluginManager() {
    if (library_ == nullptr) return;
    uninitialize_();
    std::puts("Uninitialize() returned");
    ::dlclose(library_);
    std::puts("unloaded");
    std::fflush(stdout);
  }

  bool Load(const char* path) {
    library_ = ::dlopen(path, RTLD_NOW);
    if (library_ == nullptr) return false;
    uninitialize_ = reinterpret_cast<TovrelUninitializeFn>(::dlsym(library_, "Uninitialize"));
    parse_tag_ = reinterpret_cast<TovrelParseTagFn>(::dlsym(library_, "ParseTag"));
    return uninitialize_ != nullptr && parse_tag_ != nullptr;
  }
  int ParseTag(const char* tag, char* result) { return parse_tag_(tag, 0, result); }

 private:
  void* library_ = nullptr;
  TovrelUninitializeFn uninitialize_ = nullptr;
  TovrelParseTagFn parse_tag_ = nullptr;
};

PluginManager manager;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: manager_host MODULE\n");
    return 2;
  }
  if (!manager.Load(argv[1])) {
    std::printf("cannot load: %s\n", ::dlerror());
    return 1;
  }
  char result[16] = {};
  const int answer = manager.ParseTag("managed", result);
  std::printf("ParseTag(managed) -> %d \"%s\"\n", answer, result);
  std::fflush(stdout);
  return 0;
}
