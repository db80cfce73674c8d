// What the window tells the module on its channel: one byte once the window
// is up, one once the user has acknowledged the notice
// (notice/helper_channel.h).
#pragma once

#include <gtk/gtk.h>

#include "notice_helper/shown_notice.h"

namespace tovrel::helper {

// Tells the module, once, that the window is up.
void ReportShown(Notice& notice);

// Tells the module that the user has acknowledged the notice, and ends the
// window's loop.
void Acknowledge(Notice& notice);

// Reports the window up when it is mapped; ends the loop should the module
// stop listening.
void ConnectChannel(Notice& notice);

}  // namespace tovrel::helper
