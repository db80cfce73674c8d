#include "notice_helper/clipboard_copy.h"

#include <gtk/gtk.h>

#include <limits>

#include "notice_text/clipboard_text.h"
#include "notice_text/visible_text.h"

namespace tovrel::helper {

void CopyNotice(const Notice& notice) {
  OwnedText text;
  if (!AppendVisibleText(text, notice.text).ok()) return;
  const auto copy = NoticeClipboardText(notice.title.view(), text.view());
  if (!copy.ok() || copy->size() > static_cast<std::size_t>(std::numeric_limits<gint>::max())) {
    return;
  }
  GtkClipboard* clipboard = gtk_widget_get_clipboard(notice.window, GDK_SELECTION_CLIPBOARD);
  // Text set so may be kept: where the desktop runs a clipboard manager,
  // the toolkit hands it the copy as this program ends, so that it can be
  // pasted after the notice is gone, as on Windows.
  gtk_clipboard_set_text(clipboard, copy->c_str(), static_cast<gint>(copy->size()));
}

}  // namespace tovrel::helper
