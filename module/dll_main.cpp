// The library entry point. The C runtime has started before it sees process
// attach and stops only after it has returned from process detach, so the
// load and unload steps run with the whole runtime in place.
#include <windows.h>

#include "module/module_life.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // FALSE makes the host's LoadLibrary fail; the runtime then sends us
      // process detach, which finds nothing left to release.
      return tovrel::AttachModule(tovrel::ModuleNotices()) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      // A reserved argument means the process is ending, not the module
      // being unloaded.
      tovrel::DetachModule(reserved != nullptr ? tovrel::Detach::kProcessEnding
                                               : tovrel::Detach::kUnloading);
      break;
    default:
      break;
  }
  return TRUE;
}
