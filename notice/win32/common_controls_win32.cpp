/*
 * Builds an activation context from the module's manifest resource 2 and activates it for this
 * object's lifetime, then registers the standard control classes; the destructor undoes both.
 */
#include "notice/win32/common_controls_win32.h"

#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include "notice/win32/win32_handles.h"

namespace tovrel {

CommonControlsContext::CommonControlsContext() {
  ACTCTXA description{};
  description.cbSize = sizeof description;
  description.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  description.hModule = ThisModule();
  description.lpResourceName = MAKEINTRESOURCEA(2);
  context_ = ::CreateActCtxA(&description);
  // A cookie of 0 marks a failed activation, so the destructor skips DeactivateActCtx but still
  // releases the created context.
  if (context_ != INVALID_HANDLE_VALUE && !::ActivateActCtx(context_, &cookie_)) cookie_ = 0;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
}

CommonControlsContext::~CommonControlsContext() {
  if (cookie_ != 0) ::DeactivateActCtx(0, cookie_);
  if (context_ != INVALID_HANDLE_VALUE) ::ReleaseActCtx(context_);
}

}  // namespace tovrel
