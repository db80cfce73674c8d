// How tovrel-notice ends, as its exit status tells the module: the module
// says once why no window could be shown.
#pragma once

namespace tovrel {

enum NoticeHelperExit : int {
  kHelperAcknowledged = 0,
  // The display took the connection and closed it during set-up, every time
  // it was tried (an X server that resets as its last client leaves does so
  // for a moment), or failed in another way.
  kHelperDisplayClosed = 2,
  // The request was not whole, or memory ran out.
  kHelperBadRequest = 3,
  // Nothing listens where the environment's display names.
  kHelperNoDisplayServer = 4,
  // The display server refused the connection: it wants an authorization
  // this process does not have.
  kHelperDisplayRefused = 5,
};

}  // namespace tovrel
