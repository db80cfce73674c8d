// The library's entry point for the loader. It starts none of the static C
// runtime's own machinery: the module has no static initialisers, no
// thread-local data, no pseudo-relocations and nothing to run at exit (the
// build checks each), and the functions it imports from msvcrt.dll are
// ready once that DLL is loaded. Skipping that start-up also keeps the
// runtime from registering the module's frames with a libgcc the host may
// have loaded (taking a reference on it) and from keeping a list of exit
// functions of its own.
#include <windows.h>

#include "module/failure_report.h"
#include "module/module_life.h"

// A process that is ending (process detach with a reserved argument that is
// not null) is left alone: the system takes the whole process, and a thread
// it stopped may have been in the middle of the heap.
extern "C" BOOL WINAPI TovrelLibraryEntry(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    // FALSE makes the host's LoadLibrary fail; the load step has given back
    // all it took by then, and the process detach the loader may still send
    // finds nothing left to release.
    const tovrel::Status loaded = tovrel::OnModuleLoad(tovrel::ModuleNotices());
    if (loaded.ok()) return TRUE;
    tovrel::ReportFailure("load", loaded.reason());
    return FALSE;
  }
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) tovrel::OnModuleUnload();
  return TRUE;
}
