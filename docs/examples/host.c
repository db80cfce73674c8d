/* A C host: loads the module by path at run time, finds the five entry
 * points by name, calls each once, unloads it.
 *
 *     host MODULE        (tovrel_plugin.dll or tovrel_plugin.so)
 *
 * Build: see hosts.md (CMake with find_package, or pkg-config). */
#include <stdio.h>
#include <string.h>

#include <plugin_abi.h>

#ifdef _WIN32
#include <windows.h>
typedef HMODULE Module;
static Module Load(const char* path) {
  return LoadLibraryA(path);
}
static void* Find(Module module, const char* name) {
  return (void*)GetProcAddress(module, name);
}
static void Unload(Module module) {
  FreeLibrary(module);
}
static void PrintLoadError(const char* path) {
  fprintf(stderr, "cannot load %s: error %lu\n", path, (unsigned long)GetLastError());
}
#else
#include <dlfcn.h>
typedef void* Module;
static Module Load(const char* path) {
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static void* Find(Module module, const char* name) {
  return dlsym(module, name);
}
static void Unload(Module module) {
  dlclose(module);
}
static void PrintLoadError(const char* path) {
  fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
}
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s MODULE\n", argv[0]);
    return 2;
  }
  /* Returns once the load notice has been acknowledged; fails when it
   * cannot be shown. */
  Module module = Load(argv[1]);
  if (module == NULL) {
    PrintLoadError(argv[1]);
    return 1;
  }
  /* A data pointer converted to a function pointer, as every host of a
   * plug-in does it. */
  TovrelInitializeFn initialize;
  TovrelUninitializeFn uninitialize;
  TovrelParseCommandFn parse_command;
  TovrelParseTagFn parse_tag;
  TovrelReceiveNotifyFn receive_notify;
  void* found[5] = {Find(module, "Initialize"), Find(module, "Uninitialize"),
                    Find(module, "ParseCommand"), Find(module, "ParseTag"),
                    Find(module, "ReceiveNotify")};
  for (int i = 0; i < 5; ++i) {
    if (found[i] == NULL) {
      fprintf(stderr, "%s lacks an entry point\n", argv[1]);
      Unload(module);
      return 1;
    }
  }
  memcpy(&initialize, &found[0], sizeof initialize);
  memcpy(&uninitialize, &found[1], sizeof uninitialize);
  memcpy(&parse_command, &found[2], sizeof parse_command);
  memcpy(&parse_tag, &found[3], sizeof parse_tag);
  memcpy(&receive_notify, &found[4], sizeof receive_notify);

  /* Every call blocks until its notice has been acknowledged. A result is
   * 1 or 0; 0 from Initialize, ParseCommand or ParseTag means the notice
   * could not be shown, and then nothing was written into `result`. */
  char result[5]; /* the longest result text, "test", and its zero byte */
  printf("Initialize -> %d\n", (int)initialize(1, 0, 0));
  if (parse_tag("abc", 0, result)) {
    printf("ParseTag -> 1, \"%s\"\n", result);
  } else {
    printf("ParseTag -> 0\n");
  }
  if (parse_command("open", " now", 0, result)) {
    printf("ParseCommand -> 1, \"%s\"\n", result);
  } else {
    printf("ParseCommand -> 0\n");
  }
  printf("ReceiveNotify -> %d\n", (int)receive_notify(0, "hello", 0, 0));
  uninitialize();
  Unload(module);
  return 0;
}
