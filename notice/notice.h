// The module's one user interface: a modal notice with a title and a single
// acknowledgement.
#pragma once

#include <string_view>

#include "base/owned_text.h"

namespace tovrel {

// What shows notices: the platform's, or a test's stand-in.
class Notices {
 public:
  // Shows `text` and returns once the user has dismissed it. Runs entirely on
  // the calling thread. Fails when the notice cannot be shown; nothing was
  // shown then.
  virtual Status ShowNotice(std::string_view text) = 0;

 protected:
  ~Notices() = default;
};

// The notice setting: what every notice of a module shares, fixed once when
// the module is loaded, while it still holds: the application title, and the program
// that shows notices in a window where that is a program of its own (Linux:
// the absolute path of tovrel-notice beside the module; empty elsewhere).
struct NoticeSetting {
  OwnedText title;
  OwnedText window_program;
};

// The setting of the platform the module was built for, in the process the
// module lives in.
Result<NoticeSetting> ReadNoticeSetting();

// Gives back what a notice still up holds of the host's (the terminal's
// mode), for a module unloaded while one waits: a host that ends while
// another thread's notice is up.
void ReleasePlatformNotices() noexcept;

// Shows one notice the way of the platform the module was built for, with
// Notices::ShowNotice's promises.
Status ShowPlatformNotice(const NoticeSetting& setting, std::string_view text);

}  // namespace tovrel
