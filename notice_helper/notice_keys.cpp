#include "notice_helper/notice_keys.h"

#include <gtk/gtk.h>

#include "notice_helper/channel_reports.h"
#include "notice_helper/clipboard_copy.h"
#include "notice_helper/message_area.h"

namespace tovrel::helper {
namespace {

bool IsAcknowledgeKey(guint key) {
  return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter ||
         key == GDK_KEY_Escape;
}

// Ctrl+C and Ctrl+Insert, as on the system's message boxes of the Windows
// build. Ctrl with Alt is AltGr on many keyboards, which types instead.
bool IsCopyKey(const GdkEventKey& event) {
  const bool key = event.keyval == GDK_KEY_c || event.keyval == GDK_KEY_C ||
                   event.keyval == GDK_KEY_Insert || event.keyval == GDK_KEY_KP_Insert;
  return key && (event.state & GDK_CONTROL_MASK) != 0 && (event.state & GDK_MOD1_MASK) == 0;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  if (ScrollForKey(notice, *event)) return TRUE;
  if (IsCopyKey(*event)) {
    CopyNotice(notice);
    return TRUE;
  }
  if (!IsAcknowledgeKey(event->keyval)) return FALSE;
  // Enter and Esc acknowledge only on their own; with Shift, Ctrl or Alt
  // held they do nothing, as on the notice's Windows build.
  if ((event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0) {
    Acknowledge(notice);
  }
  return TRUE;
}

}  // namespace

void ConnectKeys(Notice& notice) {
  g_signal_connect(notice.window, "key-press-event", G_CALLBACK(OnKey), &notice);
}

}  // namespace tovrel::helper
