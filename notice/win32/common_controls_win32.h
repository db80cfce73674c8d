// The module's own activation context for the common controls, active while
// a notice's windows are made.
#pragma once

#include <windows.h>

namespace tovrel {

// The module's manifest (resource 2) asks for version 6 of the common
// controls, so that the OK button takes the system's visual style. A DLL
// cannot rely on the host's manifest: the module's own context is active
// while the notice's windows are made, and only then, so that nothing the
// host makes meanwhile is affected. Without it the controls are the classic
// ones, which serve just as well.
class CommonControlsContext {
 public:
  CommonControlsContext();
  CommonControlsContext(const CommonControlsContext&) = delete;
  CommonControlsContext& operator=(const CommonControlsContext&) = delete;
  ~CommonControlsContext();

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
};

}  // namespace tovrel
