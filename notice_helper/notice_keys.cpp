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

// Whether the key pressed is `letter`'s. A layout whose keys type no Latin
// letters (Cyrillic, Greek) beside a Latin one still has the shortcut on the
// key that types `letter` in the Latin one, as the toolkit's own shortcuts
// and the Windows build do.
bool IsLetterKey(const GdkEventKey& event, guint letter) {
  const guint typed = gdk_keyval_to_lower(event.keyval);
  if (typed == letter) return true;
  if (typed < 0x100) return false;  // a Latin layout, where `letter` is elsewhere
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
  bool found = false;
  if (gdk_keymap_get_entries_for_keyval(keymap, letter, &keys, &count)) {
    for (gint i = 0; i < count && !found; ++i) found = keys[i].keycode == event.hardware_keycode;
    g_free(keys);
  }
  return found;
}

// Ctrl+C and Ctrl+Insert, as on the system's message boxes of the Windows
// build. Ctrl with Alt is AltGr on many keyboards, which types instead.
bool IsCopyKey(const GdkEventKey& event) {
  if ((event.state & GDK_CONTROL_MASK) == 0 || (event.state & GDK_MOD1_MASK) != 0) return false;
  return event.keyval == GDK_KEY_Insert || event.keyval == GDK_KEY_KP_Insert ||
         IsLetterKey(event, GDK_KEY_c);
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
