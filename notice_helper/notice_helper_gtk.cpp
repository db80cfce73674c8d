// tovrel-notice: shows one notice of the module in a window on the user's
// desktop, for the module's Linux build. It reads the request from standard
// input (the title's length, a line break, the title, then the text to the
// end), shows the window, writes one byte to standard output once the window
// is up, and exits when the user has acknowledged it: Enter, Esc, the close
// box or the OK button. It also exits when the module can no longer hear it
// (its host has ended). Its exit status says why it showed no window
// (notice/posix/notice_helper_exit.h). Nothing it or the toolkit says goes
// to standard error.
//
// The texts are 8-bit: valid UTF-8 is shown as it is, anything else visibly,
// by the rule the terminal notice follows. The text is plain text, never
// markup.
//
// The window is an alert to assistive technologies: its name is the title
// and its description the text, so that a screen reader reads the notice
// when it comes up.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/owned.h"
#include "notice/posix/notice_helper_exit.h"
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

// A host that runs with standard error (or another of 0-2) closed would have
// the next descriptor opened here, the display connection, take its place:
// the toolkit's warnings would then be written into the connection.
void FillStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

// Whether GTK may use the windowing system `name`, as GDK_BACKEND allows.
bool BackendAllowed(std::string_view name) {
  const char* allowed = std::getenv("GDK_BACKEND");
  if (allowed == nullptr || *allowed == '\0') return true;
  std::string_view list = allowed;
  while (!list.empty()) {
    const auto comma = list.find(',');
    const std::string_view one = list.substr(0, comma);
    if (one == "*" || one == name) return true;
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
  }
  return false;
}

// Whether something listens on the Unix socket at `path` (a leading zero
// byte names an abstract one).
bool Listens(const char* path, std::size_t length) {
  sockaddr_un address{};
  if (length == 0 || length >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path, length);
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool connected =
      ::connect(probe, reinterpret_cast<const sockaddr*>(&address),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length)) == 0;
  ::close(probe);
  return connected;
}

// Whether a Wayland compositor listens where GTK would look for one.
bool WaylandListens() {
  if (std::getenv("WAYLAND_SOCKET") != nullptr) return true;  // a connection handed over
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') name = "wayland-0";
  if (*name == '/') return Listens(name, std::strlen(name));
  const char* directory = std::getenv("XDG_RUNTIME_DIR");
  if (directory == nullptr || *directory != '/') return false;
  char path[sizeof(sockaddr_un::sun_path)];
  const int length = std::snprintf(path, sizeof path, "%s/%s", directory, name);
  return length > 0 && static_cast<std::size_t>(length) < sizeof path &&
         Listens(path, static_cast<std::size_t>(length));
}

// Whether something listens where DISPLAY names an X server: its Unix socket
// (abstract or in /tmp/.X11-unix) for a local display, its TCP port for one
// on a host. Forms this does not know are left to the toolkit to try.
bool XServerListens() {
  char* host = nullptr;
  int number = 0;
  if (xcb_parse_display(nullptr, &host, &number, nullptr) == 0) return false;
  const std::string_view host_name = host;
  bool listens = false;
  if (host_name.empty() || host_name == "unix") {
    char path[64];
    const int length = std::snprintf(path, sizeof path, "%c/tmp/.X11-unix/X%d", '\0', number);
    listens = Listens(path, static_cast<std::size_t>(length)) ||
              Listens(path + 1, static_cast<std::size_t>(length - 1));
  } else if (host_name.front() == '/') {
    listens = true;
  } else {
    char port[16];
    std::snprintf(port, sizeof port, "%d", 6000 + number);
    addrinfo wanted{};
    wanted.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, port, &wanted, &found) == 0) {
      for (const addrinfo* one = found; one != nullptr && !listens; one = one->ai_next) {
        const int probe = ::socket(one->ai_family, one->ai_socktype | SOCK_CLOEXEC, 0);
        if (probe < 0) continue;
        listens = ::connect(probe, one->ai_addr, one->ai_addrlen) == 0;
        ::close(probe);
      }
      ::freeaddrinfo(found);
    }
  }
  std::free(host);
  return listens;
}

enum class XSetUp { kAccepted, kRefused, kClosed };

// A connection to the X server that DISPLAY names, set up as the toolkit
// would set up its own, kept open while the toolkit connects: a server
// whose last client leaves resets, and would close the toolkit's connection
// during set-up. The server's reason for refusing a connection is written to
// standard error by the X library; it is taken from there, and tells a
// refusal from a connection closed without a word.
class XProbe {
 public:
  XProbe() = default;
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;
  ~XProbe() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }

  XSetUp SetUp() {
    int said[2];
    if (::pipe2(said, O_CLOEXEC | O_NONBLOCK) != 0) return XSetUp::kClosed;
    const int quiet = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(said[1], STDERR_FILENO);
    connection_ = xcb_connect(nullptr, nullptr);
    if (quiet >= 0) {
      ::dup2(quiet, STDERR_FILENO);
      ::close(quiet);
    }
    char reason[1];
    const bool refused = ::read(said[0], reason, sizeof reason) > 0;
    ::close(said[0]);
    ::close(said[1]);
    if (xcb_connection_has_error(connection_) == 0) return XSetUp::kAccepted;
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return refused ? XSetUp::kRefused : XSetUp::kClosed;
  }

 private:
  xcb_connection_t* connection_ = nullptr;
};

// Nothing the toolkit or the X library says reaches the host's standard
// error, where it would mix with the host's own output; the module says in
// one line why a window could not be shown.
void SilenceToolkit() {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}

// Opens the display for the toolkit: 0, or the exit status that says why
// there is none. Nobody there and a refusal are final; a connection closed
// during set-up is what an X server that is resetting (it has just lost its
// last client) does for a moment: that is tried again.
int OpenDisplay(int& argc, char**& argv) {
  SilenceToolkit();
  const bool wayland = BackendAllowed("wayland");
  const bool x11 = BackendAllowed("x11");
  const char* display = std::getenv("DISPLAY");
  const bool x11_named = x11 && display != nullptr && *display != '\0';
  const long give_up = NowMs() + 2000;
  for (;;) {
    XProbe probe;
    if (wayland && WaylandListens()) {
      if (gtk_init_check(&argc, &argv)) return 0;
    } else if (x11_named) {
      if (!XServerListens()) return tovrel::kHelperNoDisplayServer;
      const XSetUp set_up = probe.SetUp();
      if (set_up == XSetUp::kRefused) return tovrel::kHelperDisplayRefused;
      if (set_up == XSetUp::kAccepted && gtk_init_check(&argc, &argv)) return 0;
    } else if (wayland || x11) {
      return tovrel::kHelperNoDisplayServer;
    } else if (gtk_init_check(&argc, &argv)) {  // a windowing system this does not probe
      return 0;
    }
    if (NowMs() >= give_up) return tovrel::kHelperDisplayClosed;
    g_usleep(50'000);
  }
}

// The text cut into the lines that the window shows: Pango lays out at most
// a few kilobytes at a time (never a whole long paragraph, whose width its
// 32-bit units cannot hold and whose unbroken runs it rescans for every
// line), each piece starting where the previous one's last full line ended,
// so that every line breaks where wrapping the whole paragraph would have
// broken it. Lines break at blanks, and inside a run only between
// characters, with no hyphen drawn there.
class LineBreaker {
 public:
  // Breaks `text` into lines of at most `width` pixels as `layout` lays them
  // out; `layout` (which this object keeps) must outlive it.
  void Start(PangoLayout* layout, std::string_view text, int width) {
    layout_ = layout;
    text_ = text;
    pango_layout_set_width(layout_, width * PANGO_SCALE);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);
  }

  bool done() const { return at_ >= text_.size() && !pending_line_break_; }

  // Appends the next lines to `lines`, each after a line break but the very
  // first, and returns how many; their widest goes into `widest`.
  Status Next(OwnedText& lines, int& count, int& widest) {
    count = 0;
    if (done()) return Status::Done();
    if (at_ >= text_.size()) {  // the text ends with a line break: one empty line
      pending_line_break_ = false;
      count = 1;
      return lines.Append("\n");
    }
    std::size_t paragraph_end = text_.find('\n', at_);
    if (paragraph_end == std::string_view::npos) paragraph_end = text_.size();
    const std::size_t piece_end = PieceEnd(at_, paragraph_end);
    const std::string_view piece = text_.substr(at_, piece_end - at_);
    // A piece without a blank breaks between characters; searching it for a
    // word break first would scan its rest for every line.
    const bool has_blank = piece.find_first_of(" \t") != std::string_view::npos;
    pango_layout_set_wrap(layout_, has_blank ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_CHAR);
    pango_layout_set_text(layout_, piece.data(), static_cast<int>(piece.size()));
    const int piece_lines = pango_layout_get_line_count(layout_);
    // The last line of a piece that does not end its paragraph may go on in
    // the next piece: it starts the next piece instead.
    const bool paragraph_ends = piece_end == paragraph_end;
    const int final_lines = paragraph_ends || piece_lines == 1 ? piece_lines : piece_lines - 1;
    std::size_t consumed = 0;
    int taken = 0;
    for (GSList* item = pango_layout_get_lines_readonly(layout_);
         item != nullptr && taken < final_lines; item = item->next, ++taken) {
      auto* line = static_cast<PangoLayoutLine*>(item->data);
      const auto start = static_cast<std::size_t>(line->start_index);
      const std::size_t end =
          item->next != nullptr ? static_cast<std::size_t>(
                                      static_cast<PangoLayoutLine*>(item->next->data)->start_index)
                                : piece.size();
      if (!first_ || taken > 0) {
        if (auto added = lines.Append("\n"); !added.ok()) return added;
      }
      if (auto added = lines.Append(piece.substr(start, end - start)); !added.ok()) return added;
      PangoRectangle extent{};
      pango_layout_line_get_pixel_extents(line, nullptr, &extent);
      widest = std::max(widest, extent.width);
      consumed = end;
    }
    first_ = false;
    count = final_lines;
    at_ += consumed;
    if (paragraph_ends && at_ == paragraph_end && paragraph_end < text_.size()) {
      ++at_;  // past the paragraph's line break, which the next line's "\n" shows
      if (at_ == text_.size()) pending_line_break_ = true;
    }
    return Status::Done();
  }

 private:
  static constexpr std::size_t kPiece = 2048;

  // Where a piece from `start` ends: at the paragraph's end when it is near,
  // else after a blank in the piece's second half, else at a character
  // boundary.
  std::size_t PieceEnd(std::size_t start, std::size_t paragraph_end) const {
    if (paragraph_end - start <= kPiece) return paragraph_end;
    std::size_t end = start + kPiece;
    for (std::size_t at = end; at > start + kPiece / 2; --at) {
      if (text_[at - 1] == ' ' || text_[at - 1] == '\t') return at;
    }
    while (end > start + 1 && (static_cast<unsigned char>(text_[end]) & 0xc0) == 0x80) --end;
    return end;
  }

  PangoLayout* layout_ = nullptr;
  std::string_view text_;
  std::size_t at_ = 0;
  bool first_ = true;
  bool pending_line_break_ = false;
};

struct Notice {
  OwnedText shown;  // the text as the window shows it
  OwnedText lines;  // scratch for the lines on their way into the window
  LineBreaker breaker;
  PangoLayout* layout = nullptr;
  GtkWidget* window = nullptr;
  GtkTextBuffer* text = nullptr;
  int report = -1;  // where "the window is up" goes
  bool reported = false;
  bool failed = false;
};

// Adds the next lines to the window, a few milliseconds' worth at a time.
gboolean AddMoreLines(gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  const long until = NowMs() + 8;
  int widest = 0;
  while (!notice.breaker.done() && NowMs() < until) {
    int count = 0;
    notice.lines.Clear();
    if (!notice.breaker.Next(notice.lines, count, widest).ok()) {
      notice.failed = true;
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(notice.text, &end);
    gtk_text_buffer_insert(notice.text, &end, notice.lines.c_str(),
                           static_cast<gint>(notice.lines.size()));
  }
  return notice.breaker.done() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Tells the module, once, that the window is up.
void ReportShown(Notice& notice) {
  if (notice.reported) return;
  notice.reported = true;
  const char up = '1';
  [[maybe_unused]] const auto written = ::write(notice.report, &up, 1);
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

// The module has gone (its host ended): nobody is left to acknowledge for.
gboolean OnHangUp(gint, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// A screen reader announces an alert with its name and description when it
// appears: the title, and the text (a long one up to a bound, cut at a
// character), which the message's own text carries whole.
void DescribeForAssistiveTechnologies(GtkWidget* window, GtkWidget* view, std::string_view text) {
  AtkObject* alert = gtk_widget_get_accessible(window);
  AtkObject* message = gtk_widget_get_accessible(view);
  atk_object_set_role(alert, ATK_ROLE_ALERT);
  constexpr std::size_t kLongestDescription = 4096;
  std::size_t length = std::min(text.size(), kLongestDescription);
  while (length < text.size() && length > 0 &&
         (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80) {
    --length;
  }
  gchar* description = g_strndup(text.data(), length);
  atk_object_set_description(alert, description);
  g_free(description);
  atk_object_add_relationship(alert, ATK_RELATION_DESCRIBED_BY, message);
  atk_object_add_relationship(message, ATK_RELATION_DESCRIPTION_FOR, alert);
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

  // The lines come wrapped already: the view itself never wraps, so it never
  // lays out more than a line at a time.
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_NONE);
  // Read as a message, not as a field to type into: the window's own
  // background behind the text.
  GtkCssProvider* look = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      look, "textview, textview text { background-color: transparent; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(look),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(look);
  notice.text = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));

  // Wrapped within half the screen's width; a text taller than two thirds of
  // the screen scrolls, so that the OK button stays in reach. The window
  // comes up with the lines that fill it; the rest follow while it is up.
  const int widest = std::max(120, screen.width / 2);
  const int tallest = std::max(16, screen.height * 2 / 3);
  notice.layout = gtk_widget_create_pango_layout(view, nullptr);
  int line_height = 0;
  pango_layout_set_text(notice.layout, "Ag", 2);
  pango_layout_get_pixel_size(notice.layout, nullptr, &line_height);
  line_height = std::max(1, line_height);
  LineBreaker& breaker = notice.breaker;
  breaker.Start(notice.layout, notice.shown.view(), widest);
  int text_width = 0;
  int text_height = 0;
  while (!breaker.done() && text_height <= tallest) {
    int count = 0;
    if (!breaker.Next(notice.lines, count, text_width).ok()) return false;
    text_height += count * line_height;
  }
  gtk_text_buffer_set_text(notice.text, notice.lines.c_str(),
                           static_cast<gint>(notice.lines.size()));
  if (!breaker.done()) {
    text_width = widest;
    g_idle_add(AddMoreLines, &notice);
  }
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_widget_set_size_request(scroller, std::clamp(text_width + 8, 120, widest + 8),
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
  DescribeForAssistiveTechnologies(notice.window, view, notice.shown.view());

  gtk_window_set_default(window, ok);
  gtk_widget_grab_focus(ok);
  gtk_widget_show_all(notice.window);
  gtk_window_present(window);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  FillStandardDescriptors();
  Notice notice;
  Request request;
  if (!ReadRequest(request)) return 3;
  // The channel to the module moves to a descriptor nothing started from
  // here inherits: the module waits for it to close, which must mean that
  // this program has ended.
  notice.report = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (notice.report < 0 || null < 0) return 3;
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);

  if (const int unopened = OpenDisplay(argc, argv); unopened != 0) return unopened;
  if (!BuildWindow(notice, request)) return 3;
  g_unix_fd_add(notice.report, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR), OnHangUp, nullptr);
  gtk_main();
  g_object_unref(notice.layout);
  return notice.failed ? 3 : 0;
}
