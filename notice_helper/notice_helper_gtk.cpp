// tovrel-notice: shows one notice of the module in a window on the user's
// desktop, for the module's Linux build. It reads the request from standard
// input (the title's length, a line break, the title, then the text to the
// end), shows the window, writes one byte to standard output once the window
// is up, and exits when the user has acknowledged it: Enter, Esc, the close
// box or the OK button. Exit status 2: no display could be opened; 3: the
// request was not whole, or memory ran out.
//
// The texts are 8-bit: valid UTF-8 is shown as it is, anything else visibly,
// by the rule the terminal notice follows. The text is plain text, never
// markup.
//
// TOVREL_NOTICE_TRACE names a file that gets, once the window is up, what it
// shows: the descriptors the helper started with, the title and the text.
#include <dirent.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/owned.h"
#include "notice/visible_text.h"

namespace {

using tovrel::OwnedText;
using tovrel::Status;

// The request as it came: its bytes, and the title and text within them.
struct Request {
  OwnedText bytes;
  std::string_view title;
  std::string_view text;
};

Status ReadAll(int fd, OwnedText& bytes) {
  char chunk[65536];
  for (;;) {
    const auto got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::Failed("cannot read the request");
    if (got == 0) return Status::Done();
    if (auto added = bytes.Append({chunk, static_cast<std::size_t>(got)}); !added.ok()) {
      return added;
    }
  }
}

bool ReadRequest(Request& request) {
  if (!ReadAll(STDIN_FILENO, request.bytes).ok()) return false;
  std::string_view bytes = request.bytes.view();
  const auto line_end = bytes.find('\n');
  if (line_end == std::string_view::npos) return false;
  std::size_t title_length = 0;
  const auto parsed = std::from_chars(bytes.data(), bytes.data() + line_end, title_length);
  if (parsed.ec != std::errc() || parsed.ptr != bytes.data() + line_end ||
      title_length > bytes.size() - line_end - 1) {
    return false;
  }
  bytes.remove_prefix(line_end + 1);
  request.title = {bytes.data(), title_length};
  bytes.remove_prefix(title_length);
  request.text = bytes;
  return true;
}

// The descriptors open now, as "0 1 2".
Status ListOpenDescriptors(OwnedText& listed) {
  DIR* directory = ::opendir("/proc/self/fd");
  if (directory == nullptr) return Status::Done();
  const int own = ::dirfd(directory);
  Status status = Status::Done();
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    if (!listed.empty()) status = listed.Append(" ");
    if (status.ok()) status = listed.Append(entry->d_name);
    if (!status.ok()) break;
  }
  ::closedir(directory);
  return status;
}

struct Notice {
  OwnedText descriptors;
  OwnedText shown;        // the text as the window shows it
  std::string_view rest;  // the part of it that comes once the window is up
  GtkWidget* window = nullptr;
  GtkTextBuffer* text = nullptr;
  int report = -1;  // where "the window is up" goes
  bool reported = false;
};

void WriteTrace(const Notice& notice) {
  const char* path = std::getenv("TOVREL_NOTICE_TRACE");
  if (path == nullptr || *path == '\0') return;
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(notice.text, &start, &end);
  gchar* shown = gtk_text_buffer_get_text(notice.text, &start, &end, FALSE);
  if (std::FILE* trace = std::fopen(path, "ae")) {
    std::fprintf(trace, "descriptors: %s\ntitle: %s\ntext: %s\n\x1e\n", notice.descriptors.c_str(),
                 gtk_window_get_title(GTK_WINDOW(notice.window)), shown);
    std::fclose(trace);
  }
  g_free(shown);
}

gboolean AddTheRest(gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  if (!notice.rest.empty()) {
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(notice.text, &end);
    gtk_text_buffer_insert(notice.text, &end, notice.rest.data(),
                           static_cast<gint>(notice.rest.size()));
    notice.rest = {};
  }
  WriteTrace(notice);
  return G_SOURCE_REMOVE;
}

// Tells the module, once, that the window is up.
void ReportShown(Notice& notice) {
  if (notice.reported) return;
  notice.reported = true;
  const char up = '1';
  [[maybe_unused]] const auto written = ::write(notice.report, &up, 1);
  g_idle_add(AddTheRest, &notice);
}

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer data) {
  ReportShown(*static_cast<Notice*>(data));
  return FALSE;
}

// An acknowledgement proves the window was up, even should it come before
// the map event has been handled.
void Acknowledge(Notice& notice) {
  ReportShown(notice);
  gtk_main_quit();
}

// Enter and Esc acknowledge only on their own; with Shift, Ctrl or Alt held
// they do nothing, as on the notice's Windows build.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  const bool acknowledging = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                             event->keyval == GDK_KEY_ISO_Enter || event->keyval == GDK_KEY_Escape;
  if (!acknowledging) return FALSE;
  if ((event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0) {
    Acknowledge(*static_cast<Notice*>(data));
  }
  return TRUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  Acknowledge(*static_cast<Notice*>(data));
  return TRUE;
}

void OnOk(GtkButton*, gpointer data) {
  Acknowledge(*static_cast<Notice*>(data));
}

// The text's size when wrapped within `width`.
void MeasureText(GtkWidget* view, std::string_view text, int width, int& text_width,
                 int& text_height) {
  PangoLayout* layout = gtk_widget_create_pango_layout(view, nullptr);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  pango_layout_set_width(layout, width * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_get_pixel_size(layout, &text_width, &text_height);
  g_object_unref(layout);
}

// The window, built; false when memory ran out first.
bool BuildWindow(Notice& notice, const Request& request) {
  OwnedText title;
  if (!tovrel::AppendVisibleText(title, request.title).ok() ||
      !tovrel::AppendVisibleText(notice.shown, request.text).ok()) {
    return false;
  }

  GdkRectangle screen{0, 0, 1024, 768};
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default())) {
    gdk_monitor_get_geometry(monitor, &screen);
  } else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0)) {
    gdk_monitor_get_geometry(first, &screen);
  }

  notice.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(notice.window);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, FALSE);

  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(rows), 12);
  gtk_container_add(GTK_CONTAINER(notice.window), rows);

  std::string_view text = notice.shown.view();
  // A long paragraph is laid out whole before any of it shows: the window
  // comes up with the first part, the rest follows at once.
  constexpr std::size_t kFirstPart = 64 << 10;
  if (text.size() > kFirstPart) {
    std::size_t cut = kFirstPart;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    notice.rest = {text.data() + cut, text.size() - cut};
    text = {text.data(), cut};
  }
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  // Read as a message, not as a field to type into: the window's own
  // background behind the text.
  GtkCssProvider* look = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      look, "textview, textview text { background-color: transparent; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(look),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(look);
  notice.text = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  gtk_text_buffer_set_text(notice.text, text.data(), static_cast<gint>(text.size()));

  // Wrapped within half the screen's width; a text taller than two thirds of
  // the screen scrolls, so that the OK button stays in reach.
  const int widest = std::max(1, screen.width / 2);
  const int tallest = std::max(1, screen.height * 2 / 3);
  // A long text is surely taller than the window may be: it is not measured.
  int text_width = widest;
  int text_height = tallest;
  if (notice.rest.empty()) MeasureText(view, text, widest, text_width, text_height);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scroller, std::clamp(text_width + 8, 120, widest),
                              std::clamp(text_height + 4, 16, tallest));
  gtk_container_add(GTK_CONTAINER(scroller), view);
  gtk_box_pack_start(GTK_BOX(rows), scroller, TRUE, TRUE, 0);

  GtkWidget* ok = gtk_button_new_with_label("OK");
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(ok, 88, -1);
  gtk_widget_set_can_default(ok, TRUE);
  gtk_box_pack_start(GTK_BOX(rows), ok, FALSE, FALSE, 0);
  g_signal_connect(ok, "clicked", G_CALLBACK(OnOk), &notice);

  g_signal_connect(notice.window, "key-press-event", G_CALLBACK(OnKey), &notice);
  g_signal_connect(notice.window, "delete-event", G_CALLBACK(OnDelete), &notice);
  g_signal_connect(notice.window, "map-event", G_CALLBACK(OnMapped), &notice);

  gtk_window_set_default(window, ok);
  gtk_widget_grab_focus(ok);
  gtk_widget_show_all(notice.window);
  gtk_window_present(window);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Notice notice;
  Request request;
  if (!ListOpenDescriptors(notice.descriptors).ok() || !ReadRequest(request)) return 3;
  // The channel to the module moves to a descriptor nothing started from
  // here inherits: the module waits for it to close, which must mean that
  // this program has ended.
  notice.report = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (notice.report < 0 || null < 0) return 3;
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);

  if (!gtk_init_check(&argc, &argv)) return 2;
  if (!BuildWindow(notice, request)) return 3;
  gtk_main();
  return 0;
}
