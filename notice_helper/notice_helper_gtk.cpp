// tovrel-notice: shows one notice of the module in a window on the user's
// desktop, for the module's Linux build. It reads the request from standard
// input (the title's length, a line break, the title, then the text to the
// end), shows the window, writes one byte to standard output once the window
// is up and another once the user has acknowledged it (Enter, Esc, the close
// box, the OK button or its accessible action), and then exits. It also
// exits when the module can no longer hear it, and dies with its host, whose
// process id is its argument: a child the host forked may hold the channel
// for long after the host is gone. Its exit status says why it showed no
// window (notice/helper_channel.h). Nothing it or the toolkit says goes to
// standard error.
//
// The texts are 8-bit: valid UTF-8 is shown as it is (a window always reads
// UTF-8), anything else visibly, by the rule the terminal notice follows on
// a UTF-8 terminal; C1 controls are shown visibly too. The text is plain
// text, never markup.
//
// The window is an alert to assistive technologies: its name is the title
// and its description the text, so that a screen reader reads the notice
// when it comes up.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <netdb.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

#include "base/array.h"
#include "base/owned_text.h"
#include "notice/helper_channel.h"
#include "notice/visible_text.h"

namespace {

using tovrel::OwnedText;
using tovrel::Status;

// The request as it came: its bytes, and the title and text within them.
struct ReceivedRequest {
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

bool ReadRequest(ReceivedRequest& request) {
  if (!ReadAll(STDIN_FILENO, request.bytes).ok()) return false;
  const auto decoded = tovrel::DecodeRequest(request.bytes.view());
  if (!decoded.ok()) return false;
  request.title = decoded->title;
  request.text = decoded->text;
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

// The widths of characters in the notice's font, in Pango units, each
// measured once, alone: ASCII in a table, the rest in an open-addressed one.
// Measured alone, a character is as wide as it is within a line or wider
// (kerning and joining bring characters closer), so lines measured so never
// come out wider when drawn. Marks and other characters of no width of their
// own take none.
//
// A character of the font itself is measured from its glyph. One that the
// toolkit would take from another font is laid out to be measured, which
// makes the toolkit look for that font and keep what it found: that is done
// for a few hundred such characters only, and any further one counts as wide
// as the widest of them or two "M", whichever is wider, so that a text of
// every script (or of random bytes) costs no more than one of a few.
class CharacterWidths {
 public:
  // `layout` (kept, not owned) measures.
  void Start(PangoLayout* layout) {
    layout_ = layout;
    std::fill(std::begin(ascii_), std::end(ascii_), -1);
    PangoContext* context = pango_layout_get_context(layout);
    font_ = pango_context_load_font(context, pango_context_get_font_description(context));
    glyphs_ = font_ != nullptr ? pango_font_get_hb_font(font_) : nullptr;
    widest_other_ = 2 * Of('M');
  }
  CharacterWidths() = default;
  CharacterWidths(const CharacterWidths&) = delete;
  CharacterWidths& operator=(const CharacterWidths&) = delete;
  ~CharacterWidths() {
    if (font_ != nullptr) g_object_unref(font_);
  }

  int Of(std::uint32_t code_point) {
    if (code_point < 0x80) {
      int& width = ascii_[code_point];
      if (width < 0) width = Measure(code_point);
      return width;
    }
    if (g_unichar_ismark(code_point) || g_unichar_iszerowidth(code_point)) return 0;
    if (2 * (used_ + 1) > slots_.size() && !Grow()) return widest_other_;
    Slot& slot = SlotOf(slots_, code_point);
    if (slot.code_point == kEmpty) {
      slot = {code_point, MeasureOther(code_point)};
      ++used_;
    }
    return slot.width;
  }

 private:
  struct Slot {
    std::uint32_t code_point;
    int width;
  };
  static constexpr std::uint32_t kEmpty = 0xffffffff;
  static constexpr int kMostLaidOut = 256;

  static Slot& SlotOf(tovrel::Array<Slot>& slots, std::uint32_t code_point) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = (code_point * 0x9e3779b1u >> 11) & mask;
    while (slots[at].code_point != kEmpty && slots[at].code_point != code_point) {
      at = (at + 1) & mask;
    }
    return slots[at];
  }

  bool Grow() {
    tovrel::Array<Slot> bigger;
    if (!bigger.Resize(std::max<std::size_t>(256, 2 * slots_.size())).ok()) return false;
    for (Slot& slot : bigger) slot.code_point = kEmpty;
    for (const Slot& slot : slots_) {
      if (slot.code_point != kEmpty) SlotOf(bigger, slot.code_point) = slot;
    }
    slots_ = std::move(bigger);
    return true;
  }

  int Measure(std::uint32_t code_point) {
    char utf8[8];
    const int length = g_unichar_to_utf8(code_point, utf8);
    pango_layout_set_text(layout_, utf8, length);
    int width = 0;
    pango_layout_get_size(layout_, &width, nullptr);
    return width;
  }

  int MeasureOther(std::uint32_t code_point) {
    hb_codepoint_t glyph = 0;
    if (glyphs_ != nullptr && hb_font_get_nominal_glyph(glyphs_, code_point, &glyph)) {
      PangoRectangle logical{};
      pango_font_get_glyph_extents(font_, glyph, nullptr, &logical);
      // Drawn, a glyph's advance is rounded to whole pixels: up, at most.
      return (logical.width + PANGO_SCALE - 1) / PANGO_SCALE * PANGO_SCALE;
    }
    if (laid_out_ == kMostLaidOut) return widest_other_;
    ++laid_out_;
    const int width = Measure(code_point);
    widest_other_ = std::max(widest_other_, width);
    return width;
  }

  PangoLayout* layout_ = nullptr;
  PangoFont* font_ = nullptr;
  hb_font_t* glyphs_ = nullptr;  // the font's, not owned
  int ascii_[0x80] = {};
  tovrel::Array<Slot> slots_;
  std::size_t used_ = 0;
  int laid_out_ = 0;
  int widest_other_ = 0;
};

// The notice's text as the lines the window shows: made visible by the
// terminal's rule for a screen that reads UTF-8, wrapped within a width.
// Lines break after blanks, and within a run without one between two
// characters (never before a mark), with nothing drawn at the break; a line
// break in the text starts a new line.
//
// Only the host's text is kept. The visible form of a line is made again
// whenever the line is drawn or read, and the start of every 64th line is
// kept, so that memory grows with the text's bytes, not with its lines or
// with what showing them takes: a megabyte of line breaks is a million
// lines. Every line has the same height, so the scroll range is a product.
class WrappedText {
 public:
  struct Line {
    std::size_t start = 0;       // in the host's text
    std::size_t end = 0;         // where its drawn part ends
    std::size_t next = 0;        // where the next line starts
    std::size_t characters = 0;  // of the visible form from start to next
    long width = 0;              // in Pango units
    bool last = false;
  };

  // `measuring` (kept, not owned) measures characters; lines are at most
  // `width` pixels wide.
  void Start(std::string_view text, PangoLayout* measuring, int width) {
    text_ = text;
    widths_.Start(measuring);
    width_ = static_cast<long>(width) * PANGO_SCALE;
    tab_ = std::max(1L, 8L * widths_.Of(' '));
  }

  // Where tab stops are, for the layouts that draw the lines.
  int tab_width() const { return static_cast<int>(tab_); }

  // The line that starts at `start`, a line's start.
  Line LineAt(std::size_t start) {
    Line line;
    line.start = start;
    long x = 0;
    std::size_t characters = 0;
    std::size_t at = start;
    Line after_blank;  // the line as it would end after the last blank
    bool has_blank = false;
    for (std::size_t units = 0; at < text_.size() && units < kMostUnits; ++units) {
      const char byte = text_[at];
      if (byte == '\n') {
        line.end = at;
        line.next = at + 1;
        line.characters = characters + 1;
        line.width = x;
        return line;
      }
      Unit unit = UnitAt(at);
      const bool blank = byte == ' ' || byte == '\t';
      const long width = byte == '\t' ? tab_ - x % tab_ : Width(unit);
      if (!blank && at > start && x + width > width_) {
        if (has_blank) return after_blank;
        line.end = line.next = at;
        line.characters = characters;
        line.width = x;
        return line;
      }
      x += width;
      at += unit.length;
      characters += unit.characters;
      if (blank) {
        has_blank = true;
        after_blank = {start, at, at, characters, x, false};
      }
    }
    line.end = line.next = at;
    line.characters = characters;
    line.width = x;
    line.last = at == text_.size();
    return line;
  }

  // Counts lines until all are counted or it is `until` (milliseconds).
  tovrel::Status CountMore(long until) {
    for (std::size_t done = 0; !counted_; ++done) {
      if (done % kLinesPerMark == 0 && NowMs() >= until && done > 0) break;
      if (lines_ % kLinesPerMark == 0) {
        if (auto marked = marks_.Append({counting_at_, characters_}); !marked.ok()) return marked;
      }
      const Line line = LineAt(counting_at_);
      ++lines_;
      characters_ += line.characters;
      widest_ = std::max(widest_, line.width);
      counting_at_ = line.next;
      counted_ = line.last;
    }
    return tovrel::Status::Done();
  }

  bool counted() const { return counted_; }
  std::size_t lines() const { return lines_; }            // counted so far
  std::size_t characters() const { return characters_; }  // counted so far
  long widest() const { return widest_; }                 // of those counted

  // Line `n`, one of those counted.
  Line Nth(std::size_t n) {
    std::size_t at = marks_[n / kLinesPerMark].at;
    for (std::size_t skip = n % kLinesPerMark; skip > 0; --skip) at = LineAt(at).next;
    return LineAt(at);
  }

  // The line that holds visible character `character` (of those counted),
  // and in `first` the offset of that line's first character.
  Line LineOfCharacter(std::size_t character, std::size_t& first) {
    std::size_t low = 0;
    std::size_t high = marks_.size();
    while (high - low > 1) {
      const std::size_t middle = (low + high) / 2;
      (marks_[middle].character <= character ? low : high) = middle;
    }
    first = marks_[low].character;
    Line line = LineAt(marks_[low].at);
    while (!line.last && first + line.characters <= character) {
      first += line.characters;
      line = LineAt(line.next);
    }
    return line;
  }

  // The visible form of the text from `start` (a unit's start) to `end`, at
  // most `room` bytes of it (whole characters), into `out`; its length.
  std::size_t Visible(std::size_t start, std::size_t end, char* out, std::size_t room) const {
    std::string_view part(text_.data() + start, end - start);
    return tovrel::WriteVisibleText(part, tovrel::Charset::kUtf8, out, room);
  }

  // Appends visible characters from `skip` characters after the line start
  // `start` on, `count` of them at most, to `out`.
  void AppendCharacters(std::size_t start, std::size_t skip, std::size_t count,
                        GString* out) const {
    for (std::size_t at = start; at < text_.size() && count > 0;) {
      const Unit unit = UnitAt(at);
      at += unit.length;
      if (unit.characters == 1) {
        if (skip > 0) {
          --skip;
        } else {
          g_string_append_len(out, unit.visible, static_cast<gssize>(unit.visible_length));
          --count;
        }
        continue;
      }
      for (std::size_t i = 0; i < unit.visible_length && count > 0; ++i) {
        if (skip > 0) {
          --skip;
        } else {
          g_string_append_c(out, unit.visible[i]);
          --count;
        }
      }
    }
  }

  static constexpr std::size_t kMostUnits = 1024;  // per line, whatever their width

 private:
  static constexpr std::size_t kLinesPerMark = 64;

  // One byte of the text, or one character of it, and its visible form.
  struct Unit {
    std::size_t length;
    char visible[tovrel::kLongestVisibleForm];
    std::size_t visible_length;
    std::size_t characters;  // in the visible form
  };

  Unit UnitAt(std::size_t at) const {
    Unit unit{};
    const auto byte = static_cast<unsigned char>(text_[at]);
    if ((byte >= 0x20 && byte < 0x7f) || byte == '\t' || byte == '\n') {
      unit.length = 1;
      unit.visible[0] = static_cast<char>(byte);
      unit.visible_length = 1;
      unit.characters = 1;
      return unit;
    }
    std::string_view rest(text_.data() + at, text_.size() - at);
    unit.visible_length =
        tovrel::WriteVisibleText(rest, tovrel::Charset::kUtf8, unit.visible, sizeof unit.visible);
    unit.length = text_.size() - at - rest.size();
    // Passed through as it is: one character; made visible: ASCII.
    unit.characters = static_cast<unsigned char>(unit.visible[0]) >= 0x80 ? 1 : unit.visible_length;
    return unit;
  }

  long Width(const Unit& unit) {
    if (unit.characters == 1 && static_cast<unsigned char>(unit.visible[0]) >= 0x80) {
      return widths_.Of(g_utf8_get_char(unit.visible));
    }
    long width = 0;
    for (std::size_t i = 0; i < unit.visible_length; ++i) {
      width += widths_.Of(static_cast<unsigned char>(unit.visible[i]));
    }
    return width;
  }

  struct Mark {
    std::size_t at;         // where line 64 k starts in the text
    std::size_t character;  // its first visible character
  };

  std::string_view text_;
  CharacterWidths widths_;
  long width_ = 0;
  long tab_ = 1;
  tovrel::Array<Mark> marks_;
  std::size_t lines_ = 0;
  std::size_t characters_ = 0;
  std::size_t counting_at_ = 0;
  long widest_ = 0;
  bool counted_ = false;
};

struct Notice {
  WrappedText text;
  PangoLayout* layout = nullptr;   // measures characters
  PangoLayout* drawing = nullptr;  // draws a line
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;  // where the lines are drawn
  GtkWidget* scroll_bar = nullptr;
  GtkAdjustment* scrolled = nullptr;
  int line_height = 1;
  int report = -1;  // where "the window is up" goes
  bool reported = false;
  bool acknowledged = false;
  bool failed = false;
};

// Sets the scroll range from the lines counted so far.
void UpdateScrollRange(Notice& notice) {
  const double page = std::max(1, gtk_widget_get_allocated_height(notice.area));
  const double whole = static_cast<double>(notice.text.lines()) * notice.line_height;
  gtk_adjustment_configure(notice.scrolled, gtk_adjustment_get_value(notice.scrolled), 0,
                           std::max(whole, page), notice.line_height,
                           std::max<double>(notice.line_height, page - notice.line_height), page);
}

// Counts the lines past the first screenful, a few milliseconds at a time,
// while the window is up.
gboolean CountMoreLines(gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  if (!notice.text.CountMore(NowMs() + 8).ok()) {
    notice.failed = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  UpdateScrollRange(notice);
  return notice.text.counted() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Draws the lines in view, and only those.
gboolean OnDraw(GtkWidget* area, cairo_t* cairo, gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  const double value = gtk_adjustment_get_value(notice.scrolled);
  const auto first = static_cast<std::size_t>(value / notice.line_height);
  if (first >= notice.text.lines()) return TRUE;
  const int height = gtk_widget_get_allocated_height(area);
  GtkStyleContext* style = gtk_widget_get_style_context(area);
  double y = static_cast<double>(first) * notice.line_height - value;
  WrappedText::Line line = notice.text.Nth(first);
  for (std::size_t n = first; n < notice.text.lines() && y < height; ++n) {
    char visible[WrappedText::kMostUnits * tovrel::kLongestVisibleForm];
    const std::size_t length = notice.text.Visible(line.start, line.end, visible, sizeof visible);
    pango_layout_set_text(notice.drawing, visible, static_cast<int>(length));
    gtk_render_layout(style, cairo, 0, y, notice.drawing);
    if (line.last) break;
    y += notice.line_height;
    line = notice.text.LineAt(line.next);
  }
  return TRUE;
}

void OnAreaResized(GtkWidget*, GdkRectangle*, gpointer data) {
  UpdateScrollRange(*static_cast<Notice*>(data));
}

void OnScrolled(GtkAdjustment*, gpointer data) {
  gtk_widget_queue_draw(static_cast<Notice*>(data)->area);
}

void ScrollBy(Notice& notice, double pixels) {
  const double top =
      gtk_adjustment_get_upper(notice.scrolled) - gtk_adjustment_get_page_size(notice.scrolled);
  gtk_adjustment_set_value(
      notice.scrolled,
      std::clamp(gtk_adjustment_get_value(notice.scrolled) + pixels, 0.0, std::max(0.0, top)));
}

gboolean OnWheel(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  const double step = 3.0 * notice.line_height;
  double dx = 0;
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP) {
    ScrollBy(notice, -step);
  } else if (event->direction == GDK_SCROLL_DOWN) {
    ScrollBy(notice, step);
  } else if (gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy)) {
    ScrollBy(notice, dy * step);
  }
  return TRUE;
}

// The arrow keys, Page Up and Down, Home and End scroll the text wherever
// the focus is: a notice has one button and nothing else to move to.
gboolean OnScrollKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  const double page = gtk_adjustment_get_page_increment(notice.scrolled);
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      ScrollBy(notice, -notice.line_height);
      return TRUE;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      ScrollBy(notice, notice.line_height);
      return TRUE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      ScrollBy(notice, -page);
      return TRUE;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      ScrollBy(notice, page);
      return TRUE;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      ScrollBy(notice, -gtk_adjustment_get_upper(notice.scrolled));
      return TRUE;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      // The end of the text, not of the lines counted so far.
      if (!notice.text.counted()) {
        if (!notice.text.CountMore(std::numeric_limits<long>::max()).ok()) {
          notice.failed = true;
          gtk_main_quit();
          return TRUE;
        }
        UpdateScrollRange(notice);
      }
      ScrollBy(notice, gtk_adjustment_get_upper(notice.scrolled));
      return TRUE;
    default:
      return FALSE;
  }
}

// What a screen reader reads of the message: the text, whole, in its
// visible form, without the breaks of the lines it is drawn as. Every query
// first counts the lines that are not counted yet.
Notice* NoticeOf(AtkText* text) {
  GtkWidget* area = gtk_accessible_get_widget(GTK_ACCESSIBLE(text));
  if (area == nullptr) return nullptr;
  auto* notice = static_cast<Notice*>(g_object_get_data(G_OBJECT(area), "tovrel-notice"));
  if (notice != nullptr && !notice->text.counted() &&
      !notice->text.CountMore(std::numeric_limits<long>::max()).ok()) {
    return nullptr;
  }
  return notice;
}

// Offsets are ints: a text of more characters reads as far as they reach.
gint CharacterCount(AtkText* text) {
  const Notice* notice = NoticeOf(text);
  if (notice == nullptr) return 0;
  return static_cast<gint>(
      std::min<std::size_t>(notice->text.characters(), std::numeric_limits<gint>::max()));
}

// The visible characters from `start` to `end` (-1: to the end).
gchar* TextBetween(AtkText* text, gint start, gint end) {
  Notice* notice = NoticeOf(text);
  GString* out = g_string_new(nullptr);
  if (notice == nullptr) return g_string_free(out, FALSE);
  const gint count = CharacterCount(text);
  if (end < 0 || end > count) end = count;
  if (start < 0) start = 0;
  if (start >= end) return g_string_free(out, FALSE);
  std::size_t first = 0;
  const WrappedText::Line line =
      notice->text.LineOfCharacter(static_cast<std::size_t>(start), first);
  notice->text.AppendCharacters(line.start, static_cast<std::size_t>(start) - first,
                                static_cast<std::size_t>(end - start), out);
  return g_string_free(out, FALSE);
}

gunichar CharacterAt(AtkText* text, gint offset) {
  gchar* character = TextBetween(text, offset, offset + 1);
  const gunichar found = *character != '\0' ? g_utf8_get_char(character) : 0;
  g_free(character);
  return found;
}

gint CaretOffset(AtkText*) {
  return 0;
}

// A character, or the line it is drawn in (for every coarser granularity).
gchar* StringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                gint* end) {
  Notice* notice = NoticeOf(text);
  *start = *end = offset;
  if (notice == nullptr || offset < 0 ||
      static_cast<std::size_t>(offset) >= notice->text.characters()) {
    return g_strdup("");
  }
  if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
    *end = offset + 1;
  } else {
    std::size_t first = 0;
    const WrappedText::Line line =
        notice->text.LineOfCharacter(static_cast<std::size_t>(offset), first);
    *start = static_cast<gint>(first);
    *end = static_cast<gint>(first + line.characters);
  }
  return TextBetween(text, *start, *end);
}

void ImplementText(gpointer interface, gpointer) {
  auto* text = static_cast<AtkTextIface*>(interface);
  text->get_text = TextBetween;
  text->get_character_at_offset = CharacterAt;
  text->get_caret_offset = CaretOffset;
  text->get_character_count = CharacterCount;
  text->get_string_at_offset = StringAt;
}

// The accessible of the message: a widget's, with the text interface.
GType MessageAccessibleType() {
  static GType type = 0;
  if (type == 0) {
    type = g_type_register_static_simple(GTK_TYPE_WIDGET_ACCESSIBLE, "TovrelMessageAccessible",
                                         sizeof(GtkWidgetAccessibleClass), nullptr,
                                         sizeof(GtkWidgetAccessible), nullptr, GTypeFlags{});
    const GInterfaceInfo text{ImplementText, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_TEXT, &text);
  }
  return type;
}

void InitMessageClass(gpointer type_class, gpointer) {
  auto* widget_class = static_cast<GtkWidgetClass*>(type_class);
  gtk_widget_class_set_accessible_type(widget_class, MessageAccessibleType());
  gtk_widget_class_set_accessible_role(widget_class, ATK_ROLE_TEXT);
}

// The message: a drawing area that draws its lines and reads as text.
GType MessageType() {
  static GType type = 0;
  if (type == 0) {
    type = g_type_register_static_simple(GTK_TYPE_DRAWING_AREA, "TovrelMessage",
                                         sizeof(GtkDrawingAreaClass), InitMessageClass,
                                         sizeof(GtkDrawingArea), nullptr, GTypeFlags{});
  }
  return type;
}

void Tell(Notice& notice, char what) {
  [[maybe_unused]] const auto written = ::write(notice.report, &what, 1);
}

// Tells the module, once, that the window is up.
void ReportShown(Notice& notice) {
  if (notice.reported) return;
  notice.reported = true;
  Tell(notice, tovrel::kWindowUpByte);
}

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer data) {
  ReportShown(*static_cast<Notice*>(data));
  return FALSE;
}

// An acknowledgement proves the window was up, even should it come before
// the map event has been handled.
void Acknowledge(Notice& notice) {
  ReportShown(notice);
  if (!notice.acknowledged) {
    notice.acknowledged = true;
    Tell(notice, tovrel::kAcknowledgedByte);
  }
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
// character), which the message itself gives whole.
void DescribeForAssistiveTechnologies(Notice& notice, std::string_view text) {
  AtkObject* alert = gtk_widget_get_accessible(notice.window);
  AtkObject* message = gtk_widget_get_accessible(notice.area);
  atk_object_set_role(alert, ATK_ROLE_ALERT);
  char description[4096 + 1];
  const std::size_t length =
      tovrel::WriteVisibleText(text, tovrel::Charset::kUtf8, description, sizeof description - 1);
  description[length] = '\0';
  atk_object_set_description(alert, description);
  atk_object_add_relationship(alert, ATK_RELATION_DESCRIBED_BY, message);
  atk_object_add_relationship(message, ATK_RELATION_DESCRIPTION_FOR, alert);
}

// The window, built; false when memory ran out first.
bool BuildWindow(Notice& notice, const ReceivedRequest& request) {
  OwnedText title;
  if (!tovrel::AppendVisibleText(title, request.title).ok()) return false;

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

  notice.area = GTK_WIDGET(g_object_new(MessageType(), nullptr));
  g_object_set_data(G_OBJECT(notice.area), "tovrel-notice", &notice);
  gtk_widget_add_events(notice.area, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  notice.layout = gtk_widget_create_pango_layout(notice.area, nullptr);
  notice.drawing = gtk_widget_create_pango_layout(notice.area, nullptr);
  pango_layout_set_text(notice.layout, "Ag", 2);
  pango_layout_get_pixel_size(notice.layout, nullptr, &notice.line_height);
  notice.line_height = std::max(1, notice.line_height);

  // Wrapped within half the screen's width; a text taller than two thirds of
  // the screen scrolls, so that the OK button stays in reach. The window
  // comes up once the lines that fill it are known; the rest are counted
  // while it is up.
  const int widest = std::max(120, screen.width / 2);
  const int tallest = std::max(16, screen.height * 2 / 3);
  notice.text.Start(request.text, notice.layout, widest);
  PangoTabArray* tabs =
      pango_tab_array_new_with_positions(1, FALSE, PANGO_TAB_LEFT, notice.text.tab_width());
  pango_layout_set_tabs(notice.drawing, tabs);
  pango_tab_array_free(tabs);
  const auto screenful = static_cast<std::size_t>(tallest / notice.line_height + 1);
  while (!notice.text.counted() && notice.text.lines() < screenful) {
    if (!notice.text.CountMore(NowMs() + 50).ok()) return false;
  }
  const bool scrolls =
      !notice.text.counted() || notice.text.lines() * static_cast<std::size_t>(notice.line_height) >
                                    static_cast<std::size_t>(tallest);
  const int text_width =
      notice.text.counted() ? static_cast<int>(notice.text.widest() / PANGO_SCALE) + 1 : widest;
  const int text_height =
      scrolls ? tallest : static_cast<int>(notice.text.lines()) * notice.line_height;
  gtk_widget_set_size_request(notice.area, std::clamp(text_width, 120, widest),
                              std::max(16, text_height));

  notice.scrolled = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
  notice.scroll_bar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, notice.scrolled);
  GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(columns), notice.area, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(columns), notice.scroll_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(rows), columns, TRUE, TRUE, 0);
  g_signal_connect(notice.area, "draw", G_CALLBACK(OnDraw), &notice);
  g_signal_connect(notice.area, "size-allocate", G_CALLBACK(OnAreaResized), &notice);
  g_signal_connect(notice.area, "scroll-event", G_CALLBACK(OnWheel), &notice);
  g_signal_connect(notice.scrolled, "value-changed", G_CALLBACK(OnScrolled), &notice);
  if (!notice.text.counted()) g_idle_add(CountMoreLines, &notice);

  GtkWidget* ok = gtk_button_new_with_label("OK");
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(ok, 88, -1);
  gtk_widget_set_can_default(ok, TRUE);
  gtk_box_pack_start(GTK_BOX(rows), ok, FALSE, FALSE, 0);
  g_signal_connect(ok, "clicked", G_CALLBACK(OnOk), &notice);

  g_signal_connect(notice.window, "key-press-event", G_CALLBACK(OnScrollKey), &notice);
  g_signal_connect(notice.window, "key-press-event", G_CALLBACK(OnKey), &notice);
  g_signal_connect(notice.window, "delete-event", G_CALLBACK(OnDelete), &notice);
  g_signal_connect(notice.window, "map-event", G_CALLBACK(OnMapped), &notice);
  DescribeForAssistiveTechnologies(notice, request.text);

  gtk_window_set_default(window, ok);
  gtk_widget_grab_focus(ok);
  gtk_widget_show_all(notice.window);
  if (!scrolls) gtk_widget_hide(notice.scroll_bar);
  gtk_window_present(window);
  return true;
}

}  // namespace

// Ends this program with its host: at once if the host has gone already,
// else as soon as it goes. Without the host's process id (started by hand)
// the parent at start is taken for it.
bool TieToHost(int argc, char** argv) {
  pid_t host = 0;
  if (argc > 1) {
    const std::string_view given = argv[1];
    const auto parsed = std::from_chars(given.data(), given.data() + given.size(), host);
    if (parsed.ec != std::errc() || parsed.ptr != given.data() + given.size()) return false;
  } else {
    host = ::getppid();
  }
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == host;
}

int main(int argc, char** argv) {
  if (!TieToHost(argc, argv)) return tovrel::kHelperBadRequest;
  // In a process group of its own this program is in the terminal's
  // background: a line on standard error must not stop it.
  ::signal(SIGTTOU, SIG_IGN);
  FillStandardDescriptors();
  Notice notice;
  ReceivedRequest request;
  if (!ReadRequest(request)) return tovrel::kHelperBadRequest;
  // The channel to the module moves to a descriptor nothing started from
  // here inherits: the module waits for it to close, which must mean that
  // this program has ended.
  notice.report = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (notice.report < 0 || null < 0) return tovrel::kHelperBadRequest;
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);

  if (const int unopened = OpenDisplay(argc, argv); unopened != 0) return unopened;
  if (!BuildWindow(notice, request)) return tovrel::kHelperBadRequest;
  g_unix_fd_add(notice.report, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR), OnHangUp, nullptr);
  gtk_main();
  g_object_unref(notice.layout);
  return notice.failed ? tovrel::kHelperBadRequest : tovrel::kHelperAcknowledged;
}
