// Ctrl+C and Ctrl+Insert copy the notice, as on the module's Windows build:
// the layout of notice/clipboard_text.h, with the title and the text in the
// visible forms the window shows, as UTF-8 text.
#pragma once

#include "notice_helper/shown_notice.h"

namespace tovrel::helper {

// Puts the notice on the clipboard, which this program then holds until it
// ends, when a clipboard manager (if any) takes it over. When memory runs out the clipboard stays
// as it was: copying is a convenience, and the notice goes on either way.
void CopyNotice(const Notice& notice);

}  // namespace tovrel::helper
