// The notice's window: a dialog titled by the host's program, the message
// wrapped within half the screen's width (scrolling past two thirds of its
// height), and one OK button, focused and default.
#pragma once

#include <string_view>

#include "notice_helper/shown_notice.h"

namespace tovrel::helper {

// Builds and shows the window for `title` and `text` (kept, not copied);
// false when memory ran out first.
bool ShowNoticeWindow(Notice& notice, std::string_view title, std::string_view text);

}  // namespace tovrel::helper
