// The module's own result values, read the way the tests compare them.
#pragma once

#include <string>

#include "base/owned_text.h"
#include "module/plugin.h"

namespace tovrel {

struct PluginSeam {
  static std::string ResultText(const Plugin& plugin) {
    char text[AtomicShortText::kCapacity];
    return std::string(plugin.result_text_.Load(text));
  }
};

namespace testing {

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

inline std::string ResultTextOf(const Plugin& plugin) {
  return PluginSeam::ResultText(plugin);
}

}  // namespace testing
}  // namespace tovrel
