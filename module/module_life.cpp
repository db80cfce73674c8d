#include "module/module_life.h"

#include <atomic>
#include <utility>

#include "notice/application_title.h"

namespace tovrel {
namespace {

// Constant-initialised: ResultText is empty before any code of the module
// runs, and no start-up step has to assign it.
constinit Plugin modulePlugin;
constinit std::atomic<bool> moduleInert{false};
// Fixed at attach, for every notice until detach.
constinit OwnedText applicationTitle;

class TitledNotices final : public NoticePresenter {
 public:
  Status ShowNotice(std::string_view text) override {
    return ShowSystemNotice(applicationTitle.view(), text);
  }
};

constinit TitledNotices moduleNotices;

// The title of every notice from now until detach.
Status FixApplicationTitle() {
  auto title = ProgramTitle();
  if (!title.ok()) return title.status();
  applicationTitle = std::move(*title);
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
  if (FixApplicationTitle().ok() && OnModuleLoad(notices).ok()) return true;
  DetachModule();
  moduleInert = true;
  return false;
}

void DetachModule() noexcept {
  OnModuleUnload();
  applicationTitle = OwnedText{};
}

bool ModuleIsInert() noexcept {
  return moduleInert;
}

}  // namespace tovrel
