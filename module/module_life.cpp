#include "module_life.h"

#include <atomic>

namespace tovrel {
namespace {

// Constant-initialised: ResultText is empty before any code of the module
// runs, and no start-up step has to assign it.
constinit Plugin modulePlugin;
constinit std::atomic<bool> moduleInert{false};

}  // namespace

Plugin& ModulePlugin() {
  return modulePlugin;
}

Status OnModuleLoad(NoticePresenter& notices) {
  return notices.ShowNotice(kLoadNotice);
}

void OnModuleUnload() noexcept {
  modulePlugin.ReleaseResultText();
}

bool AttachModule(NoticePresenter& notices) noexcept {
  moduleInert = false;
  if (FixApplicationTitle().ok() && OnModuleLoad(notices).ok()) return true;
  DetachModule();
  moduleInert = true;
  return false;
}

void DetachModule() noexcept {
  OnModuleUnload();
  ReleaseApplicationTitle();
}

bool ModuleIsInert() noexcept {
  return moduleInert;
}

}  // namespace tovrel
