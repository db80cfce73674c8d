// The module's life in the host's process: its one Plugin, the application
// title its notices bear, the load and unload hooks, and the guard that every
// exported entry point runs through.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/status.h"
#include "module/plugin.h"
#include "notice/notice.h"

namespace tovrel {

inline constexpr std::string_view kLoadNotice = "Tovrel's Plug-in loaded";

// The module-wide Plugin that the exported entry points drive.
Plugin& ModulePlugin();

// The platform's notices under the application title.
Notices& ModuleNotices();

// The load step: fixes the notice setting (the application title from the
// host's program file, and the like), then shows the load notice through
// `notices`. On any failure it runs the unload step, leaves the module inert
// (every entry point then answers 0 and shows nothing) and returns why.
Status OnModuleLoad(Notices& notices) noexcept;

// The unload step: gives the host's terminal mode back from a notice still
// up on another thread, empties ResultText and gives the setting's memory
// back.
// Shows nothing; harmless to run again. The shared object runs it from the
// loader's unload hook, at exit too; the DLL not when the process is ending
// (its library entry leaves such a process alone). Nothing of the module's
// is registered to run at exit.
void OnModuleUnload() noexcept;

bool ModuleIsInert() noexcept;

// The 32-bit answer to a call that ran: 1 for true, 0 for false or a failure
// (whose reason is reported).
std::int32_t EntryPointAnswer(const Result<bool>& answer) noexcept;

// The 32-bit answer of one entry point's call: its fixed result once the call
// has run to its end, 0 when it failed or the module is inert (then it does
// not run at all).
template <typename Call>
std::int32_t RunEntryPoint(Call&& call) noexcept {
  if (ModuleIsInert()) return 0;
  return EntryPointAnswer(call());
}

}  // namespace tovrel
