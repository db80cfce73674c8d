#include "notice_helper/channel_reports.h"

#include <glib-unix.h>
#include <unistd.h>

#include "notice_text/helper_channel.h"

namespace tovrel::helper {
namespace {

void Tell(const Notice& notice, char what) {
  [[maybe_unused]] const auto written = ::write(notice.report, &what, 1);
}

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer data) {
  ReportShown(*static_cast<Notice*>(data));
  return FALSE;
}

// The module has gone (its host ended): nobody is left to acknowledge for.
gboolean OnHangUp(gint, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

void ReportShown(Notice& notice) {
  if (notice.reported) return;
  notice.reported = true;
  Tell(notice, kWindowUpByte);
}

// An acknowledgement proves the window was up, even should it come before
// the map event has been handled.
void Acknowledge(Notice& notice) {
  ReportShown(notice);
  if (!notice.acknowledged) {
    notice.acknowledged = true;
    Tell(notice, kAcknowledgedByte);
  }
  gtk_main_quit();
}

void ConnectChannel(Notice& notice) {
  g_signal_connect(notice.window, "map-event", G_CALLBACK(OnMapped), &notice);
  g_unix_fd_add(notice.report, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR), OnHangUp, nullptr);
}

}  // namespace tovrel::helper
