/* A host built the way the other common Windows toolchain builds one: an
 * object of its ABI (clang for the *-windows-msvc target), linked by
 * lld-link with the installed tovrel_plugin.lib and no C runtime, so that
 * the import library alone answers for the module's entry points. Prints
 * what the C host of the examples prints. */
#include <tovrel_plugin.h>

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static void Put(const char* text) {
  unsigned long size = 0, written = 0;
  while (text[size] != '\0') ++size;
  WriteFile(GetStdHandle((unsigned long)-11), text, size, &written, 0);
}

static void PutCall(const char* name, int32_t answer, const char* result) {
  Put(name);
  Put(answer == 1 ? " -> 1" : answer == 0 ? " -> 0" : " -> other");
  if (result != 0) {
    Put(", \"");
    Put(result);
    Put("\"");
  }
  Put("\n");
}

void start(void) {
  char result[5];
  PutCall("Initialize", Initialize(1, 0, 0), 0);
  PutCall("ParseTag", ParseTag("abc", 0, result), result);
  PutCall("ParseCommand", ParseCommand("open", " now", 0, result), result);
  PutCall("ReceiveNotify", ReceiveNotify(0, "hello", 0, 0), 0);
  Uninitialize();
  ExitProcess(0);
}
