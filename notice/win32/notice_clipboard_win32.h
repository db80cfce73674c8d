// Ctrl+C on a notice: the notice on the clipboard, in both of the forms
// programs read text in.
#pragma once

#include <windows.h>

#include <string_view>

namespace tovrel {

// Puts the notice on the clipboard, as UTF-16 made from the texts as shown
// (`caption`, `message`) and as 8-bit text in the process's ANSI code page
// (the host's `text` as it came, the title as near as the code page holds
// it): left to itself, the system would make one form from the other with the
// code page of the keyboard layout, which need not be the one the host's
// texts are in. When the clipboard cannot be had (another program holds it
// open) or memory runs out, it stays as it was: copying is a convenience, and
// the notice goes on either way. `owner` is the notice's window.
void CopyNotice(HWND owner, std::string_view text, std::wstring_view caption,
                std::wstring_view message);

}  // namespace tovrel
