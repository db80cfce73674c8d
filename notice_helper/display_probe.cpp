#include "notice_helper/display_probe.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/monotonic_clock_posix.h"
#include "notice_text/helper_channel.h"

namespace tovrel::helper {
namespace {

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

}  // namespace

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
      if (!XServerListens()) return kHelperNoDisplayServer;
      const XSetUp set_up = probe.SetUp();
      if (set_up == XSetUp::kRefused) return kHelperDisplayRefused;
      if (set_up == XSetUp::kAccepted && gtk_init_check(&argc, &argv)) return 0;
    } else if (wayland || x11) {
      return kHelperNoDisplayServer;
    } else if (gtk_init_check(&argc, &argv)) {  // a windowing system this does not probe
      return 0;
    }
    if (NowMs() >= give_up) return kHelperDisplayClosed;
    g_usleep(50'000);
  }
}

}  // namespace tovrel::helper
