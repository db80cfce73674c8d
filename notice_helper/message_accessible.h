// What assistive technologies get of a notice. The window is an alert: its
// name is the title and its description the text, so that a screen reader
// reads the notice when it comes up. The message reads as text: the whole
// of it, in its visible form, without the breaks of the lines it is drawn
// in.
#pragma once

#include <gtk/gtk.h>

#include "notice_helper/shown_notice.h"

namespace tovrel::helper {

// The message's widget type: a drawing area whose accessible is text.
GType MessageType();

// Lets the message's accessible find the notice it reads from.
void AttachNotice(GtkWidget* area, Notice& notice);

// Makes the window an alert described by the message.
void DescribeForAssistiveTechnologies(Notice& notice);

}  // namespace tovrel::helper
