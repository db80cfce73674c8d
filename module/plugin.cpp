#include "plugin.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

namespace tovrel {
namespace {

// A host text is the bytes before its zero byte; a null pointer is empty.
std::string_view HostText(const char* text) {
  return text == nullptr ? std::string_view{} : std::string_view{text};
}

void WriteResult(char* buffer, std::string_view text) noexcept {
  if (buffer == nullptr) return;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

Status ShowJoined(NoticePresenter& notices, std::initializer_list<std::string_view> pieces) {
  const auto text = JoinedText(pieces);
  if (!text.ok()) return text.status();
  return notices.ShowNotice(text->view());
}

}  // namespace

Result<bool> Plugin::Initialize(NoticePresenter& notices, std::int32_t version) {
  char digits[std::numeric_limits<std::int32_t>::digits10 + 3];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), version);
  const std::string_view number(digits, static_cast<std::size_t>(written.ptr - digits));
  if (auto shown = ShowJoined(notices, {kInitializeNotice, number}); !shown.ok()) return shown;
  return true;
}

Status Plugin::Uninitialize(NoticePresenter& notices) {
  return notices.ShowNotice(kUninitializeNotice);
}

Result<bool> Plugin::ParseCommand(NoticePresenter& notices, const char* command,
                                  const char* appended, char* result) {
  ReleaseResultText();
  const auto shown =
      ShowJoined(notices, {kParseCommandNotice, HostText(command), HostText(appended)});
  if (!shown.ok()) return shown;
  std::lock_guard guard{lock_};
  WriteResult(result, result_text_.view());
  return true;
}

Result<bool> Plugin::ParseTag(NoticePresenter& notices, const char* tag, char* result) {
  ReleaseResultText();
  if (auto shown = ShowJoined(notices, {kParseTagNotice, HostText(tag)}); !shown.ok()) return shown;
  // Made before the lock is taken; what it replaces is released after.
  auto tag_result = OwnedText::Copy(kTagResult);
  if (!tag_result.ok()) return tag_result.status();
  std::lock_guard guard{lock_};
  std::swap(result_text_, *tag_result);
  WriteResult(result, result_text_.view());
  return true;
}

Result<bool> Plugin::ReceiveNotify(NoticePresenter& notices, const char* text) {
  if (auto shown = ShowJoined(notices, {kReceiveNotifyNotice, HostText(text)}); !shown.ok()) {
    return shown;
  }
  return false;
}

void Plugin::ReleaseResultText() noexcept {
  OwnedText released;
  std::lock_guard guard{lock_};
  std::swap(released, result_text_);
}

Result<OwnedText> Plugin::ResultText() {
  std::lock_guard guard{lock_};
  return OwnedText::Copy(result_text_.view());
}

}  // namespace tovrel
