// The module's one user interface: a modal notice with a title and a single
// acknowledgement.
#pragma once

#include <string_view>

#include "base/owned.h"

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

// Shows one notice under `title` the way of the platform the module was
// built for, with NoticePresenter::ShowNotice's promises.
Status ShowSystemNotice(std::string_view title, std::string_view text);

}  // namespace tovrel
