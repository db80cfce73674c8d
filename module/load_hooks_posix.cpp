// Load and unload hooks of the shared object. The loader runs them after the
// C library has started and before it stops, at dlclose or else at exit;
// nothing of the module is registered with atexit, so the unload hook is the
// one place that gives back what the module took. A constructor cannot make
// dlopen fail: a module whose load notice could not be shown says why on
// standard error and stays inert.
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "module/module_life.h"

namespace {

// One line, written whole: the reasons are short fixed texts.
void SayNotLoaded(std::string_view reason) {
  constexpr std::string_view opening = "tovrel_plugin: the load notice could not be shown (";
  constexpr std::string_view closing = "); the module stays inactive\n";
  char line[256];
  reason = reason.substr(0, sizeof line - opening.size() - closing.size());
  char* at = std::copy(opening.begin(), opening.end(), line);
  at = std::copy(reason.begin(), reason.end(), at);
  at = std::copy(closing.begin(), closing.end(), at);
  [[maybe_unused]] const auto written =
      ::write(STDERR_FILENO, line, static_cast<std::size_t>(at - line));
}

[[gnu::constructor]] void LoadModule() {
  const tovrel::Status loaded = tovrel::OnModuleLoad(tovrel::ModuleNotices());
  if (!loaded.ok()) SayNotLoaded(loaded.reason());
}

[[gnu::destructor]] void UnloadModule() {
  tovrel::OnModuleUnload();
}

}  // namespace
