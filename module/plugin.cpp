/*
 * Implements what each exported entry point does, plus a text of up to seven bytes held in one
 * atomic word. Each call joins a fixed opening with the host's texts into one allocated text and
 * shows it as a notice. If building or showing that text fails, the call returns the failure and
 * stops there. ParseCommand writes whatever ResultText holds once its notice has closed, so a
 * ParseTag run inside that notice decides its result.
 */
#include "module/plugin.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>

namespace tovrel {
namespace {

// A host text is the bytes before its zero byte; a null pointer is empty.
std::string_view HostText(const char* text) {
  return text == nullptr ? std::string_view{} : std::string_view{text};
}

void WriteResult(char* buffer, std::string_view text) noexcept {
  // The caller's buffer must hold text.size() plus one bytes.
  if (buffer == nullptr) return;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

Status ShowJoined(Notices& notices, std::initializer_list<std::string_view> pieces) {
  // A failed allocation returns before anything is shown.
  const auto text = JoinedText(pieces);
  if (!text.ok()) return text.status();
  return notices.ShowNotice(text->view());
}

}  // namespace

void AtomicShortText::Store(std::string_view text) noexcept {
  const std::size_t length = std::min(text.size(), kCapacity);
  // Byte 0 is the length (at most 7), the text follows, and unused bytes stay zero: "test" gives
  // 4, t, e, s, t, 0, 0, 0.
  unsigned char bytes[sizeof(std::uint64_t)] = {static_cast<unsigned char>(length)};
  std::memcpy(bytes + 1, text.data(), length);
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  word_.store(word, std::memory_order_release);
}

void AtomicShortText::Clear() noexcept {
  word_.store(0, std::memory_order_release);
}

std::string_view AtomicShortText::Load(char (&out)[kCapacity]) const noexcept {
  const std::uint64_t word = word_.load(std::memory_order_acquire);
  unsigned char bytes[sizeof word];
  std::memcpy(bytes, &word, sizeof word);
  // All seven bytes are copied; only the first bytes[0] of them belong to the text.
  std::memcpy(out, bytes + 1, kCapacity);
  return {out, bytes[0]};
}

Result<bool> Plugin::Initialize(Notices& notices, std::int32_t version) {
  // digits10 is 9, so twelve chars hold the eleven of -2147483648 and to_chars cannot run out of
  // room.
  char digits[std::numeric_limits<std::int32_t>::digits10 + 3];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), version);
  const std::string_view number(digits, static_cast<std::size_t>(written.ptr - digits));
  if (auto shown = ShowJoined(notices, {kInitializeNotice, number}); !shown.ok()) return shown;
  return true;
}

Status Plugin::Uninitialize(Notices& notices) {
  return notices.ShowNotice(kUninitializeNotice);
}

Result<bool> Plugin::ParseCommand(Notices& notices, const char* command, const char* appended,
                                  char* result) {
  ClearResultText();
  const auto shown =
      ShowJoined(notices, {kParseCommandNotice, HostText(command), HostText(appended)});
  if (!shown.ok()) return shown;
  char text[AtomicShortText::kCapacity];
  WriteResult(result, result_text_.Load(text));
  return true;
}

Result<bool> Plugin::ParseTag(Notices& notices, const char* tag, char* result) {
  ClearResultText();
  if (auto shown = ShowJoined(notices, {kParseTagNotice, HostText(tag)}); !shown.ok()) return shown;
  // ResultText is set only after the notice was shown, so a failed ParseTag leaves it empty.
  result_text_.Store(kTagResult);
  WriteResult(result, kTagResult);
  return true;
}

Result<bool> Plugin::ReceiveNotify(Notices& notices, const char* text) {
  if (auto shown = ShowJoined(notices, {kReceiveNotifyNotice, HostText(text)}); !shown.ok()) {
    return shown;
  }
  return false;
}

void Plugin::ClearResultText() noexcept {
  result_text_.Clear();
}

}  // namespace tovrel
