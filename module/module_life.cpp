#include "module/module_life.h"

#include <atomic>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "module/failure_report.h"

namespace tovrel {
namespace {

// Constant-initialised: ResultText is empty before any code of the module
// runs, and no start-up step has to assign it.
constinit Plugin modulePlugin;
constinit std::atomic<bool> moduleInert{false};
// A value made at load and released by the unload step, by hand. The
// holder itself is trivially destructible: a namespace-scope object with a
// destructor would have it registered to run at exit (after which the
// loader's unload hook would release it a second time) and, in a DLL, run
// by the C runtime at process detach whatever the process is doing.
template <typename T>
class HeldUntilUnload {
 public:
  constexpr HeldUntilUnload() = default;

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

// Fixed at load, for every notice until unload.
constinit HeldUntilUnload<NoticeSetting> noticeSetting;
static_assert(std::is_trivially_destructible_v<HeldUntilUnload<NoticeSetting>>);
static_assert(std::is_trivially_destructible_v<Plugin>);

class PlatformNotices final : public Notices {
 public:
  Status ShowNotice(std::string_view text) override {
    if (!noticeSetting.held()) return Status::Failed("the module is not loaded");
    return ShowPlatformNotice(noticeSetting.get(), text);
  }
};

constinit PlatformNotices moduleNotices;

}  // namespace

Plugin& ModulePlugin() {
  return modulePlugin;
}

Notices& ModuleNotices() {
  return moduleNotices;
}

Status OnModuleLoad(Notices& notices) noexcept {
  moduleInert = false;
  // The application title and the rest of what every notice from now until
  // unload needs.
  auto setting = ReadNoticeSetting();
  Status loaded = setting.status();
  if (loaded.ok()) {
    noticeSetting.Hold(std::move(*setting));
    loaded = notices.ShowNotice(kLoadNotice);
  }
  if (loaded.ok()) return loaded;
  OnModuleUnload();
  moduleInert = true;
  return loaded;
}

void OnModuleUnload() noexcept {
  ReleasePlatformNotices();
  modulePlugin.ClearResultText();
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
