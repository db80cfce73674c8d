// The behaviour behind the exported entry points, free of any platform: each
// call copies the host's texts, shows one notice, then answers.
#pragma once

#include <cstdint>
#include <string_view>

#include "notice.h"
#include "owned.h"
#include "short_lock.h"

namespace tovrel {

// Fixed texts that open each entry point's notice.
inline constexpr std::string_view kInitializeNotice = "Initialize Event, version: ";
inline constexpr std::string_view kUninitializeNotice = "UnInitialize";
inline constexpr std::string_view kParseCommandNotice = "Parse Command Event. Command: ";
inline constexpr std::string_view kParseTagNotice = "Parse Tag Event. Tag: ";
inline constexpr std::string_view kReceiveNotifyNotice = "ReceiveNotify Event. Text: ";
inline constexpr std::string_view kTagResult = "test";

// The module's calls and its one long-lived value, ResultText. A call that
// fails (no memory, a notice that cannot be shown) ends at the step that
// failed: nothing later in it happens, and it answers with that failure
// instead of its fixed result.
//
// ResultText is only ever touched under a short lock that is never held
// across a notice, so a call nested inside another call's notice (same
// thread) cannot deadlock, and calls on two threads cannot tear it.
class Plugin {
 public:
  constexpr Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  Result<bool> Initialize(NoticePresenter& notices, std::int32_t version);
  Status Uninitialize(NoticePresenter& notices);
  // `result` may be null: nothing is written then.
  Result<bool> ParseCommand(NoticePresenter& notices, const char* command, const char* appended,
                            char* result);
  Result<bool> ParseTag(NoticePresenter& notices, const char* tag, char* result);
  Result<bool> ReceiveNotify(NoticePresenter& notices, const char* text);

  // Empties ResultText and releases its storage; the module's unload step.
  void ReleaseResultText() noexcept;

  // A copy of ResultText as it stands.
  Result<OwnedText> ResultText();

 private:
  ShortLock lock_;
  OwnedText result_text_;
};

}  // namespace tovrel
