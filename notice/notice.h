// The module's one user interface: a modal notice with the application title
// and a single acknowledgement.
#pragma once

#include <string_view>

#include "owned.h"

namespace tovrel {

class NoticePresenter {
 public:
  // Shows `text` and returns once the user has dismissed it. Runs entirely on
  // the calling thread. Fails when the notice cannot be shown; nothing was
  // shown then.
  virtual Status ShowNotice(std::string_view text) = 0;

 protected:
  ~NoticePresenter() = default;
};

// The presentation of the platform the module was built for.
NoticePresenter& SystemNotices();

// Fixes the title that every notice bears from the host's program file. Runs
// once, when the module is attached to the host's process.
Status FixApplicationTitle();

// Gives back the title's memory; the module's detach step.
void ReleaseApplicationTitle() noexcept;

}  // namespace tovrel
