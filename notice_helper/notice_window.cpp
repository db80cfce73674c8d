#include "notice_helper/notice_window.h"

#include <algorithm>

#include "base/monotonic_clock_posix.h"
#include "notice_helper/channel_reports.h"
#include "notice_helper/message_accessible.h"
#include "notice_helper/message_area.h"
#include "notice_helper/notice_keys.h"
#include "notice_text/visible_text.h"

namespace tovrel::helper {
namespace {

// The primary monitor's area, or the first one's.
GdkRectangle ScreenArea() {
  GdkRectangle screen{0, 0, 1024, 768};
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default())) {
    gdk_monitor_get_geometry(monitor, &screen);
  } else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0)) {
    gdk_monitor_get_geometry(first, &screen);
  }
  return screen;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  Acknowledge(*static_cast<Notice*>(data));
  return TRUE;
}

void OnOk(GtkButton*, gpointer data) {
  Acknowledge(*static_cast<Notice*>(data));
}

// Another program destroyed the window (an X client may): nobody can
// acknowledge it now, so the program ends, and the notice was not
// acknowledged.
void OnDestroyed(GtkWidget*, gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  notice.window = nullptr;
  gtk_main_quit();
}

// The window itself, holding `rows`: titled, placed centred, of the size
// its content asks for; the close box acknowledges.
void BuildDialog(Notice& notice, GtkWidget* rows) {
  notice.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(notice.window);
  gtk_window_set_title(window, notice.title.c_str());
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, FALSE);
  gtk_container_add(GTK_CONTAINER(notice.window), rows);
  g_signal_connect(notice.window, "delete-event", G_CALLBACK(OnDelete), &notice);
  g_signal_connect(notice.window, "destroy", G_CALLBACK(OnDestroyed), &notice);
}

// The message and its scroll bar, side by side, in `rows`. The message is
// wrapped within half the screen's width; a text taller than two thirds of
// the screen scrolls, so that the OK button stays in reach. The lines that
// fill the window are counted before it comes up; the rest while it is up.
// Whether the text scrolls, or nothing when memory ran out.
bool BuildMessage(Notice& notice, GtkWidget* rows, bool& scrolls) {
  const GdkRectangle screen = ScreenArea();
  const int widest = std::max(120, screen.width / 2);
  const int tallest = std::max(16, screen.height * 2 / 3);
  CreateMessageArea(notice);
  notice.widths.Start(notice.measuring);
  notice.lines.Start(notice.text, notice.widths, static_cast<long>(widest) * PANGO_SCALE);
  PangoTabArray* tabs = pango_tab_array_new_with_positions(
      1, FALSE, PANGO_TAB_LEFT, static_cast<int>(notice.lines.tab_width()));
  pango_layout_set_tabs(notice.drawing, tabs);
  pango_tab_array_free(tabs);

  const auto screenful = static_cast<std::size_t>(tallest / notice.line_height + 1);
  while (!notice.lines.counted() && notice.lines.lines() < screenful) {
    if (!notice.lines.CountMore(NowMs() + 50).ok()) return false;
  }
  scrolls = !notice.lines.counted() ||
            notice.lines.lines() * static_cast<std::size_t>(notice.line_height) >
                static_cast<std::size_t>(tallest);
  const int text_width =
      notice.lines.counted() ? static_cast<int>(notice.lines.widest() / PANGO_SCALE) + 1 : widest;
  const int text_height =
      scrolls ? tallest : static_cast<int>(notice.lines.lines()) * notice.line_height;
  // Lines are wrapped from their characters' widths one by one; drawn
  // together they can take a few pixels more (another script's run shaped
  // as a whole): a line height of room past the wrap keeps every glyph in.
  const int slack = notice.line_height;
  gtk_widget_set_size_request(notice.area, std::clamp(text_width, 120, widest) + slack,
                              std::max(16, text_height));

  StartScrolling(notice);
  GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(columns), notice.area, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(columns), notice.scroll_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(rows), columns, TRUE, TRUE, 0);
  return true;
}

// The OK button, under the message in `rows`, centred.
GtkWidget* BuildOkButton(Notice& notice, GtkWidget* rows) {
  GtkWidget* ok = gtk_button_new_with_label("OK");
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(ok, 88, -1);
  gtk_widget_set_can_default(ok, TRUE);
  gtk_box_pack_start(GTK_BOX(rows), ok, FALSE, FALSE, 0);
  g_signal_connect(ok, "clicked", G_CALLBACK(OnOk), &notice);
  return ok;
}

}  // namespace

bool ShowNoticeWindow(Notice& notice, std::string_view title, std::string_view text) {
  if (!AppendVisibleText(notice.title, title).ok()) return false;
  notice.text = text;

  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(rows), 12);
  BuildDialog(notice, rows);
  bool scrolls = false;
  if (!BuildMessage(notice, rows, scrolls)) return false;
  GtkWidget* ok = BuildOkButton(notice, rows);
  ConnectKeys(notice);
  ConnectChannel(notice);
  DescribeForAssistiveTechnologies(notice);

  gtk_window_set_default(GTK_WINDOW(notice.window), ok);
  gtk_widget_grab_focus(ok);
  gtk_widget_show_all(notice.window);
  if (!scrolls) gtk_widget_hide(notice.scroll_bar);
  gtk_window_present(GTK_WINDOW(notice.window));
  return true;
}

}  // namespace tovrel::helper
