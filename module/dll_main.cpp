// The library's entry points for the loader. The C runtime has started
// before DllMain sees process attach and stops only after it has returned
// from process detach, so the load and unload steps run with the whole
// runtime in place.
#include <windows.h>

#include "module/failure_report.h"
#include "module/module_life.h"

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID);

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // FALSE makes the host's LoadLibrary fail; the runtime then sends us
    // process detach, which finds nothing left to release.
    const tovrel::Status loaded = tovrel::OnModuleLoad(tovrel::ModuleNotices());
    if (loaded.ok()) return TRUE;
    tovrel::ReportFailure("load", loaded.reason());
    return FALSE;
  }
  if (reason == DLL_PROCESS_DETACH) tovrel::OnModuleUnload();
  return TRUE;
}

// The loader's first call into the library, ahead of the C runtime's own
// entry. A process that is ending (the reserved argument is then not null)
// is left alone: the system takes the whole process, a thread it stopped
// may have been in the middle of the heap, and the runtime's own teardown
// would free its table of exit functions. Every other notification goes to
// the runtime, which calls DllMain.
extern "C" BOOL WINAPI TovrelLibraryEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr) return TRUE;
  return DllMainCRTStartup(instance, reason, reserved);
}
