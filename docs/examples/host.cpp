// A C++ host: the module held by an owner that unloads it, the entry points
// found from the names and types in <plugin_abi.h>.
//
//     host_cpp MODULE
#include <plugin_abi.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
// unique_ptr calls its deleter only for a non-null handle, so FreeLibrary never receives null.
struct Unload {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, Unload>;
// Throws with the system error code, which main's catch prints.
Module Load(const std::string& path) {
  Module module{LoadLibraryA(path.c_str())};
  if (!module) {
    throw std::runtime_error("cannot load " + path + ": error " + std::to_string(GetLastError()));
  }
  return module;
}
void* Find(const Module& module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(module.get(), name));
}
#else
struct Unload {
  void operator()(void* module) const { dlclose(module); }
};
using Module = std::unique_ptr<void, Unload>;
Module Load(const std::string& path) {
  Module module{dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)};
  // dlerror describes the failed dlopen just made.
  if (!module) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  return module;
}
void* Find(const Module& module, const char* name) {
  return dlsym(module.get(), name);
}
#endif

// Throws naming the missing entry point, so a partial module is reported rather than called
// through null.
template <typename Function>
Function EntryPoint(const Module& module, const char* name) {
  void* address = Find(module, name);
  if (address == nullptr) throw std::runtime_error(std::string("the module lacks ") + name);
  return reinterpret_cast<Function>(address);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
    return 2;
  }
  try {
    // If an EntryPoint lookup throws, unwinding unloads the module before the catch prints the
    // message.
    const Module module = Load(argv[1]);
    const auto parse_tag = EntryPoint<tovrel::host::ParseTagFn>(module, "ParseTag");
    const auto parse_command = EntryPoint<tovrel::host::ParseCommandFn>(module, "ParseCommand");
    // Room for the longest result text, "test", and its zero byte.
    char result[5];
    // On 0 nothing was written into result, so it is printed only on success.
    if (parse_tag("abc", 0, result) != 0) {
      std::printf("ParseTag -> 1, \"%s\"\n", result);
    } else {
      std::printf("ParseTag -> 0\n");
    }
    if (parse_command("open", " now", 0, result) != 0) {
      std::printf("ParseCommand -> 1, \"%s\"\n", result);
    } else {
      std::printf("ParseCommand -> 0\n");
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
