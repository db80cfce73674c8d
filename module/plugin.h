// The behaviour behind the exported entry points, free of any platform: each
// call copies the host's texts, shows one notice, then answers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/status.h"
#include "notice/notice.h"

namespace tovrel {

// Fixed texts that open each entry point's notice.
inline constexpr std::string_view kInitializeNotice = "Initialize Event, version: ";
inline constexpr std::string_view kUninitializeNotice = "UnInitialize";
inline constexpr std::string_view kParseCommandNotice = "Parse Command Event. Command: ";
inline constexpr std::string_view kParseTagNotice = "Parse Tag Event. Tag: ";
inline constexpr std::string_view kReceiveNotifyNotice = "ReceiveNotify Event. Text: ";
inline constexpr std::string_view kTagResult = "test";

// A text of a few bytes held whole in one atomic word: it needs no heap and
// no lock, and a reader never sees half of a writer's text.
class AtomicShortText {
 public:
  static constexpr std::size_t kCapacity = sizeof(std::uint64_t) - 1;

  constexpr AtomicShortText() = default;
  AtomicShortText(const AtomicShortText&) = delete;
  AtomicShortText& operator=(const AtomicShortText&) = delete;

  // Keeps the first kCapacity bytes of `text`.
  void Store(std::string_view text) noexcept;
  void Clear() noexcept;

  // The text as it stands, copied into `out`.
  std::string_view Load(char (&out)[kCapacity]) const noexcept;

 private:
  std::atomic<std::uint64_t> word_{0};  // the length in the first byte, then the text
};

// The module's calls and its one long-lived value, ResultText. A call that
// fails (no memory, a notice that cannot be shown) ends at the step that
// failed: nothing later in it happens, and it answers with that failure
// instead of its fixed result.
//
// ResultText is read and written only outside the notices, each time whole
// in one atomic step: a call nested inside another call's notice (same
// thread) sees what the other left, and calls on two threads, which lie
// outside the interface, cannot tear it.
class Plugin {
 public:
  constexpr Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  Result<bool> Initialize(Notices& notices, std::int32_t version);
  Status Uninitialize(Notices& notices);
  // `result` may be null: nothing is written then.
  Result<bool> ParseCommand(Notices& notices, const char* command, const char* appended,
                            char* result);
  Result<bool> ParseTag(Notices& notices, const char* tag, char* result);
  Result<bool> ReceiveNotify(Notices& notices, const char* text);

  // Empties ResultText; the module's unload step.
  void ClearResultText() noexcept;

 private:
  // Test seam: the tests read ResultText as it stands between calls, which
  // no host can see.
  friend struct PluginSeam;

  AtomicShortText result_text_;
};

static_assert(kTagResult.size() <= AtomicShortText::kCapacity);

}  // namespace tovrel
