#include "module/module_life.h"

#include "module/failure_report.h"

#include <atomic>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tovrel {
namespace {

// Constant-initialised: ResultText is empty before any code of the module
// runs, and no start-up step has to assign it.
constinit Plugin modulePlugin;
constinit std::atomic<bool> moduleInert{false};
// A value made at attach and released by the detach step, by hand. The
// holder itself is trivially destructible: a namespace-scope object with a
// destructor would have it registered to run at exit (after which the
// loader's unload hook would release it a second time) and, in a DLL, run
// by the C runtime at process detach whatever the process is doing.
template <typename T>
class HeldUntilDetach {
 public:
  constexpr HeldUntilDetach() = default;

  void Hold(T&& value) {
    Release();
    std::construct_at(pointer(), std::move(value));
    held_ = true;
  }
  void Release() {
    if (!held_) return;
    held_ = false;
    std::destroy_at(pointer());
  }
  bool held() const { return held_; }
  const T& get() const { return *pointer(); }

 private:
  T* pointer() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* pointer() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

  alignas(T) unsigned char storage_[sizeof(T)] = {};
  bool held_ = false;
};

// Fixed at attach, for every notice until detach.
constinit HeldUntilDetach<NoticeSetting> noticeSetting;
static_assert(std::is_trivially_destructible_v<HeldUntilDetach<NoticeSetting>>);
static_assert(std::is_trivially_destructible_v<Plugin>);

class SettledNotices final : public NoticePresenter {
 public:
  Status ShowNotice(std::string_view text) override {
    if (!noticeSetting.held()) return Status::Failed("the module is not attached");
    return ShowSystemNotice(noticeSetting.get(), text);
  }
};

constinit SettledNotices moduleNotices;

// The application title and the rest of what every notice from now until
// detach needs.
Status FixNoticeSetting() {
  auto setting = SystemNoticeSetting();
  if (!setting.ok()) return setting.status();
  noticeSetting.Hold(std::move(*setting));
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

Status AttachModule(NoticePresenter& notices) noexcept {
  moduleInert = false;
  Status attached = FixNoticeSetting();
  if (attached.ok()) attached = OnModuleLoad(notices);
  if (attached.ok()) return attached;
  DetachModule();
  moduleInert = true;
  return attached;
}

void DetachModule() noexcept {
  OnModuleUnload();
  noticeSetting.Release();
}

std::int32_t EntryPointAnswer(const Result<bool>& answer) noexcept {
  if (answer.ok()) return *answer ? 1 : 0;
  ReportFailure("call", answer.status().reason());
  return 0;
}

bool ModuleIsInert() noexcept {
  return moduleInert;
}

}  // namespace tovrel
