// The module's own result values, read the way the tests compare them.
#pragma once

#include <string>

#include "owned.h"
#include "plugin.h"

namespace tovrel::testing {

// What a call came to: its fixed answer (1 or 0), or kFailed when it ended
// early.
inline constexpr int kFailed = -1;

inline int Answer(const Result<bool>& answer) {
  if (!answer.ok()) return kFailed;
  return *answer ? 1 : 0;
}

inline int Answer(Status done) {
  return done.ok() ? 0 : kFailed;
}

inline std::string Text(const Result<OwnedText>& text) {
  return text.ok() ? std::string(text->view())
                   : "<failed: " + std::string(text.status().reason()) + ">";
}

inline std::string ResultTextOf(Plugin& plugin) {
  return Text(plugin.ResultText());
}

}  // namespace tovrel::testing
