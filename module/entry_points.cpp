// The exported entry points: each unpacks the host's arguments and forwards
// to the module's Plugin through the guard at the C boundary.

#include "module/module_life.h"
#include "module/tovrel_plugin.h"

using tovrel::ModuleNotices;
using tovrel::ModulePlugin;
using tovrel::Result;
using tovrel::RunEntryPoint;

// The two pointer-sized arguments are ignored; only the version reaches the Plugin.
std::int32_t TOVREL_CALL Initialize(std::int32_t version, std::uintptr_t, std::uintptr_t) {
  return RunEntryPoint([&] { return ModulePlugin().Initialize(ModuleNotices(), version); });
}

void TOVREL_CALL Uninitialize() {
  // The host gets no answer, but the lambda still returns a Result so a failed notice reaches the
  // guard; on success it yields false, which is discarded.
  RunEntryPoint([]() -> Result<bool> {
    if (auto shown = ModulePlugin().Uninitialize(ModuleNotices()); !shown.ok()) return shown;
    return false;
  });
}

// The unnamed argument is ignored; command, appended text and the result buffer go to the Plugin
// as given.
std::int32_t TOVREL_CALL ParseCommand(const char* command, const char* appended, std::uintptr_t,
                                      char* result) {
  return RunEntryPoint(
      [&] { return ModulePlugin().ParseCommand(ModuleNotices(), command, appended, result); });
}

std::int32_t TOVREL_CALL ParseTag(const char* tag, std::uintptr_t, char* result) {
  return RunEntryPoint([&] { return ModulePlugin().ParseTag(ModuleNotices(), tag, result); });
}

// Only the text is used; the three pointer-sized arguments are ignored.
std::int32_t TOVREL_CALL ReceiveNotify(std::uintptr_t, const char* text, std::uintptr_t,
                                       std::uintptr_t) {
  return RunEntryPoint([&] { return ModulePlugin().ReceiveNotify(ModuleNotices(), text); });
}
