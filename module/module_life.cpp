#include "module/module_life.h"

#include <atomic>
#include <utility>

namespace tovrel {
namespace {

// Constant-initialised: ResultText is empty before any code of the module
// runs, and no start-up step has to assign it.
constinit Plugin modulePlugin;
constinit std::atomic<bool> moduleInert{false};
// Fixed at attach, for every notice until detach.
constinit NoticeSetting noticeSetting;

class SettledNotices final : public NoticePresenter {
 public:
  Status ShowNotice(std::string_view text) override {
    return ShowSystemNotice(noticeSetting, text);
  }
};

constinit SettledNotices moduleNotices;

// The application title and the rest of what every notice from now until
// detach needs.
Status FixNoticeSetting() {
  auto setting = SystemNoticeSetting();
  if (!setting.ok()) return setting.status();
  noticeSetting = std::move(*setting);
  return Status::Done();
}

}  // namespace

Plugin& ModulePlugin() {
  return modulePlugin;
}

NoticePresenter& ModuleNotices() {
  return moduleNotices;
}

Status OnModuleLoad(NoticePresenter& notices) {
  return notices.ShowNotice(kLoadNotice);
}

void OnModuleUnload() noexcept {
  modulePlugin.ClearResultText();
}

bool AttachModule(NoticePresenter& notices) noexcept {
  moduleInert = false;
  if (FixNoticeSetting().ok() && OnModuleLoad(notices).ok()) return true;
  DetachModule();
  moduleInert = true;
  return false;
}

void DetachModule(Detach why) noexcept {
  OnModuleUnload();
  if (why == Detach::kProcessEnding) return;
  noticeSetting = NoticeSetting{};
}

bool ModuleIsInert() noexcept {
  return moduleInert;
}

}  // namespace tovrel
