// The message: a drawing area that draws only the lines in view, scrolled
// by the wheel, its scroll bar and the keys, while the lines past the first
// screenful are counted with the window up.
#pragma once

#include <gtk/gtk.h>

#include "notice_helper/shown_notice.h"

namespace tovrel::helper {

// The message's widget (`notice.area`), with the layouts that measure and
// draw its lines in its font, and the height of a line.
void CreateMessageArea(Notice& notice);

// The scroll bar (`notice.scroll_bar`) and what draws and scrolls the lines
// counted so far; the rest are counted from an idle handler.
void StartScrolling(Notice& notice);

// Scrolls the text for the arrow keys, Page Up and Down, Home and End;
// whether `event` was one of those.
bool ScrollForKey(Notice& notice, const GdkEventKey& event);

}  // namespace tovrel::helper
