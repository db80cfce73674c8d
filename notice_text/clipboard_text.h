// What Ctrl+C on a notice puts on the clipboard: the notice laid out as the
// system's message boxes lay out theirs for the same key, so that what users
// paste into a support request looks the same whichever window it came from.
#pragma once

#include <string_view>

#include "base/owned_text.h"

namespace tovrel {

// A rule, the title, a rule, the text as it stands ("&" markers and all), a
// rule, the button caption and three blanks, a rule: each line ended by CR LF.
Result<OwnedText> NoticeClipboardText(std::string_view title, std::string_view text);

}  // namespace tovrel
