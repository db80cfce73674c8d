// Notices on Windows: the platform's entry points, which show each notice in
// a window of its own (notice_window_win32.h).
//
// Everything here also runs inside DllMain under the loader lock (the load
// notice): so it touches only the calling thread's windows, owns no window
// across calls and waits on nothing but the thread's own message queue.
#include <windows.h>

#include <string_view>
#include <utility>

#include "notice/notice.h"
#include "notice/win32/notice_window_win32.h"
#include "notice/win32/wide_text_win32.h"
#include "notice_text/application_title.h"

namespace tovrel {
namespace {

// A service, or a program started in a non-interactive window station, has
// windows that nobody can see: a notice there would wait for ever. When the
// flags cannot be read, the station is taken as visible, as it usually is.
bool WindowStationIsVisible() {
  HWINSTA station = ::GetProcessWindowStation();
  if (station == nullptr) return false;
  USEROBJECTFLAGS flags{};
  if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

Result<NoticeSetting> ReadNoticeSetting() {
  Result<NoticeSetting> setting;
  auto title = ProgramTitle();
  if (!title.ok()) return title.status();
  setting->title = std::move(*title);
  return setting;
}

// A notice holds nothing of the host's beyond its own windows, which go with
// the thread.
void ReleasePlatformNotices() noexcept {}

Status ShowPlatformNotice(const NoticeSetting& setting, std::string_view text) {
  if (!WindowStationIsVisible()) {
    return Status::Failed("nobody sees this window station");
  }
  const std::string_view title = setting.title.view();
  // One conversion to UTF-16 for everything from here on: measuring,
  // breaking, drawing and the window texts.
  const auto message = WideText::FromAnsi(text);
  if (!message.ok()) return message.status();
  const auto caption = WideText::From(title, CP_UTF8);
  if (!caption.ok()) return caption.status();

  NoticeWindow notice{text, *caption, *message};
  if (auto made = notice.Create(); !made.ok()) return made;
  if (auto laid_out = notice.LayOut(); !laid_out.ok()) return laid_out;
  notice.Place();
  return notice.Run();
}

}  // namespace tovrel
