// Desktop notices with the real helper under a real X server (Xvfb) that the
// suite starts for itself, in a D-Bus session of its own with an
// accessibility bus. Windows are found through the X server by their title
// and process; what they say is read through AT-SPI, as a screen reader reads
// it; what they draw, from the screen; they are acknowledged with real key
// events (XTEST) or the close request a window manager sends for the close
// box.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

extern char** environ;

namespace {

std::string hostPath;
std::string modulePath;
std::string testHostPath;
std::string accessibilityReaderPath;

using Clock = std::chrono::steady_clock;
using tovrel::tests::Attachment;
using tovrel::tests::ChildProcess;
using tovrel::tests::Environment;
using tovrel::tests::kPatience;

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// A host started in a session of its own with no terminal at all, its
// output and errors collected.
ChildProcess WithoutTerminal(std::vector<std::string> args, const Environment& environment,
                             const std::string& directory = {}) {
  return ChildProcess(std::move(args), Attachment::kNoTerminal, environment, directory);
}

// A host on a pseudo-terminal, its standard error collected apart.
ChildProcess OnTerminal(std::vector<std::string> args, const Environment& environment) {
  return ChildProcess(std::move(args), Attachment::kTerminalErrorsApart, environment);
}

int IgnoreXErrors(Display*, XErrorEvent*) {
  return 0;  // windows come and go while they are looked at
}

// A connection to the X server `name`. A server that resets when its last
// client leaves closes connections that arrive meanwhile: try again.
Display* Connect(const std::string& name) {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (Display* display = ::XOpenDisplay(name.c_str())) return display;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

// An X server of the suite's own. Like a desktop session's server, which
// always has clients, it does not reset when the last client leaves, unless
// asked to; it keeps a connection for the tests unless asked not to. Given
// an authority file, it admits only clients with the cookie written there
// (and keeps no connection of its own).
class VirtualDisplay {
 public:
  explicit VirtualDisplay(bool resets = false, bool connected = true,
                          const std::string& authority = {}) {
    for (int number = 150; number < 200; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
      name_ = ":" + std::to_string(number);
      // No key repeat: a key press that a busy machine holds a moment too long
      // must not acknowledge the next notice too.
      std::vector<std::string> args = {"Xvfb",      name_, "-screen",  "0",     "1280x1024x24",
                                       "-nolisten", "tcp", "-ardelay", "600000"};
      if (!resets) args.emplace_back("-noreset");
      if (!authority.empty()) {
        WriteCookie(authority, number);
        args.insert(args.end(), {"-auth", authority});
      }
      auto argv = Argv(args);
      if (::posix_spawnp(&server_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) return;
      const auto deadline = Clock::now() + kPatience;
      while (Clock::now() < deadline && !std::filesystem::exists(socket)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!authority.empty()) {
        ready_ = std::filesystem::exists(socket);
        return;
      }
      display_ = Connect(name_);
      ::XSetErrorHandler(IgnoreXErrors);
      if (display_ != nullptr && !connected) {
        ::XCloseDisplay(display_);
        display_ = nullptr;
        ready_ = true;
      }
      return;
    }
  }
  ~VirtualDisplay() {
    if (display_ != nullptr) ::XCloseDisplay(display_);
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
  }
  Display* get() const { return display_; }
  bool ready() const { return ready_ || display_ != nullptr; }

  // An X authority file with one cookie, for any address, for display
  // `number`: each field is a 16-bit big-endian length and its bytes.
  static void WriteCookie(const std::string& file, int number) {
    std::string entry = {'\xff', '\xff', 0, 0};  // any address family, no address
    const auto add = [&](const std::string& field) {
      entry += static_cast<char>(field.size() >> 8);
      entry += static_cast<char>(field.size() & 0xff);
      entry += field;
    };
    add(std::to_string(number));
    add("MIT-MAGIC-COOKIE-1");
    add(std::string("0123456789abcdef"));
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return;
    std::fwrite(entry.data(), 1, entry.size(), out);
    std::fclose(out);
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  pid_t server_ = -1;
  Display* display_ = nullptr;
  bool ready_ = false;
};

// The value of `window`'s property `name`, when it is of `type`: at most
// `length` 32-bit units of it, as Xlib gives them (an item of 32 bits in a
// long); empty otherwise.
std::string WindowProperty(Display* display, Window window, const char* name, Atom type,
                           long length) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* value = nullptr;
  std::string bytes;
  if (::XGetWindowProperty(display, window, ::XInternAtom(display, name, False), 0, length, False,
                           type, &actual, &format, &items, &left, &value) == Success &&
      value != nullptr) {
    if (actual == type) {
      bytes.assign(reinterpret_cast<char*>(value), items * (format == 32   ? sizeof(long)
                                                            : format == 16 ? sizeof(short)
                                                                           : 1));
    }
    ::XFree(value);
  }
  return bytes;
}

std::string WindowTitle(Display* display, Window window) {
  return WindowProperty(display, window, "_NET_WM_NAME",
                        ::XInternAtom(display, "UTF8_STRING", False), 4096);
}

pid_t WindowProcess(Display* display, Window window) {
  const std::string pid = WindowProperty(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
  if (pid.size() != sizeof(unsigned long)) return 0;
  unsigned long value = 0;
  std::memcpy(&value, pid.data(), sizeof value);
  return static_cast<pid_t>(value);
}

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return ::XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

struct NoticeWindow {
  Window window = 0;
  pid_t process = 0;  // the helper that shows it
};

// The notices of one host, in turn. X may give the next window the same
// identifier as the last: each notice's helper process tells them apart.
class NoticeWindows {
 public:
  explicit NoticeWindows(Display* display, pid_t last = 0) : display_(display), last_(last) {}

  // The next notice's window, titled `title`, found through the X server.
  NoticeWindow Next(const std::string& title) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (::XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
          const Window window = children[i];
          if (!Viewable(display_, window) || WindowTitle(display_, window) != title) continue;
          const pid_t process = WindowProcess(display_, window);
          if (process == 0 || process == last_) continue;
          ::XFree(children);
          last_ = process;
          return {window, process};
        }
        if (children != nullptr) ::XFree(children);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  // A real key press through XTEST, into the window given the input focus.
  void Press(Window window, KeySym key, KeySym modifier = NoSymbol) {
    ::XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    ::XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const KeyCode code = ::XKeysymToKeycode(display_, key);
    const KeyCode held = modifier == NoSymbol ? 0 : ::XKeysymToKeycode(display_, modifier);
    if (held != 0) ::XTestFakeKeyEvent(display_, held, True, CurrentTime);
    ::XTestFakeKeyEvent(display_, code, True, CurrentTime);
    ::XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (held != 0) ::XTestFakeKeyEvent(display_, held, False, CurrentTime);
    ::XSync(display_, False);
  }

  // What a window manager sends when the user clicks the close box.
  void CloseBox(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = ::XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(::XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    ::XSendEvent(display_, window, False, NoEventMask, &event);
    ::XSync(display_, False);
  }

  bool StillUp(Window window) { return Viewable(display_, window); }
  pid_t last() const { return last_; }

 private:
  Display* display_;
  pid_t last_;
};

// What a notice says to a screen reader (tests/atspi_notice.py reads it).
struct Exposed {
  std::map<std::string, std::string> fields;
  const std::string& operator[](const std::string& key) { return fields[key]; }
};

std::optional<Exposed> ReadAccessible(pid_t helper, std::optional<std::size_t> text_length = {},
                                      bool press = false) {
  std::string command = "/usr/bin/python3 '" + accessibilityReaderPath + "' " +
                        std::to_string(helper) +
                        (text_length ? " --text-length " + std::to_string(*text_length) : "") +
                        (press ? " --press" : "");
  std::FILE* reader = ::popen(command.c_str(), "r");
  if (reader == nullptr) return std::nullopt;
  std::string output;
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, reader)) > 0;) {
    output.append(chunk, got);
  }
  if (::pclose(reader) != 0) return std::nullopt;
  Exposed exposed;
  for (std::size_t at = 0; at < output.size();) {
    const auto space = output.find(' ', at);
    const auto line_end = output.find('\n', at);
    if (space == std::string::npos || line_end == std::string::npos) break;
    const std::string key = output.substr(at, space - at);
    const auto length = std::stoul(output.substr(space + 1, line_end - space - 1));
    exposed.fields[key] = output.substr(line_end + 1, length);
    at = line_end + 1 + length + 1;
  }
  return exposed;
}

// The files a process has open, by descriptor.
std::map<int, std::string> OpenFiles(pid_t process) {
  std::map<int, std::string> files;
  const std::filesystem::path directory = "/proc/" + std::to_string(process) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    files[std::stoi(entry.path().filename())] = std::filesystem::read_symlink(entry.path(), error);
  }
  return files;
}

// Which pixels of a window are dark: the ink of its text and frames.
struct Ink {
  int width = 0;
  int height = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * width + x)]; }
};

Ink TakeInk(Display* display, Window window) {
  XWindowAttributes attributes{};
  Ink ink;
  if (::XGetWindowAttributes(display, window, &attributes) == 0) return ink;
  XImage* image = ::XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return ink;
  ink.width = attributes.width;
  ink.height = attributes.height;
  ink.dark.resize(static_cast<std::size_t>(ink.width * ink.height));
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const auto red = (pixel >> 16) & 0xff;
      const auto green = (pixel >> 8) & 0xff;
      const auto blue = pixel & 0xff;
      ink.dark[static_cast<std::size_t>(y * ink.width + x)] = (red + green + blue) / 3 < 110;
    }
  }
  XDestroyImage(image);
  return ink;
}

// The lines of text drawn in the message area (above the button row), each
// as the rows its ink covers.
struct DrawnLine {
  int top;
  int bottom;  // one past
};

std::vector<DrawnLine> DrawnLines(const Ink& ink) {
  std::vector<DrawnLine> lines;
  const int message_bottom = ink.height - 60;
  bool in_line = false;
  for (int y = 0; y < message_bottom; ++y) {
    bool inked = false;
    for (int x = 0; x < ink.width && !inked; ++x) inked = ink.at(x, y);
    if (inked && !in_line) lines.push_back({y, y + 1});
    if (inked) lines.back().bottom = y + 1;
    in_line = inked;
  }
  return lines;
}

// The height of the ink of the last glyph drawn on `line`: a hyphen drawn at
// a break is a short bar, an "x" spans the line's whole ink.
int LastGlyphHeight(const Ink& ink, const DrawnLine& line) {
  const auto column_inked = [&](int x) {
    for (int y = line.top; y < line.bottom; ++y) {
      if (ink.at(x, y)) return true;
    }
    return false;
  };
  int x = ink.width - 1;
  while (x > 0 && !column_inked(x)) --x;
  int top = line.bottom;
  int bottom = line.top;
  for (; x > 0 && column_inked(x); --x) {
    for (int y = line.top; y < line.bottom; ++y) {
      if (ink.at(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
  }
  return bottom - top;
}

// A host started without a terminal, its load notice acknowledged with
// Enter: `notice` is the window of the notice after it (none when it did not
// come), and `windows` finds those after that.
struct HostPastLoad {
  HostPastLoad(std::vector<std::string> args, Display* display, const Environment& environment)
      : title(std::filesystem::path(args.at(0)).filename()),
        host(WithoutTerminal(std::move(args), environment)),
        windows(display) {
    if (const NoticeWindow load = windows.Next(title); load.window != 0) {
      windows.Press(load.window, XK_Return);
      notice = windows.Next(title);
    }
  }

  const std::string title;  // every notice's: the host's program file name
  ChildProcess host;
  NoticeWindows windows;
  NoticeWindow notice;
};

class DesktopNotice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new VirtualDisplay; }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(display_->get(), nullptr) << "no virtual display"; }

  static Environment DesktopEnvironment(const std::string& display) {
    return {{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}};
  }
  static Environment DesktopEnvironment() { return DesktopEnvironment(display_->name()); }

  // `args` run as a host on the suite's display, past its load notice.
  static HostPastLoad PastLoad(std::vector<std::string> args) {
    return HostPastLoad(std::move(args), display_->get(), DesktopEnvironment());
  }

  // Runs a host without a terminal and acknowledges its notices (the load
  // notice and then `calls` more) with Enter, reading each as a screen
  // reader does first.
  std::vector<Exposed> AcknowledgeNotices(std::vector<std::string> args, const std::string& title,
                                          std::string& output, int calls = 1) {
    ChildProcess host = WithoutTerminal(std::move(args), DesktopEnvironment());
    NoticeWindows windows(display_->get());
    std::vector<Exposed> read;
    for (int notice = 0; notice <= calls; ++notice) {
      const NoticeWindow window = windows.Next(title);
      EXPECT_NE(window.window, 0u) << host.Output();
      if (window.window == 0) break;
      auto exposed = ReadAccessible(window.process);
      EXPECT_TRUE(exposed) << "notice " << notice << " cannot be read";
      if (exposed) read.push_back(*exposed);
      windows.Press(window.window, XK_Return);
    }
    EXPECT_EQ(host.Finish(), 0) << host.Output();
    output = host.Output();
    return read;
  }

  static inline VirtualDisplay* display_ = nullptr;
};

TEST_F(DesktopNotice, AHostWithoutATerminalShowsAlertsAndGetsItsResult) {
  ChildProcess host = WithoutTerminal({hostPath, modulePath, "tag", "abc"}, DesktopEnvironment());
  NoticeWindows windows(display_->get());
  const NoticeWindow load = windows.Next("plugin-host");
  ASSERT_NE(load.window, 0u) << host.Output();
  auto said = ReadAccessible(load.process);
  ASSERT_TRUE(said);
  EXPECT_EQ((*said)["role"], "alert");
  EXPECT_EQ((*said)["name"], "plugin-host");
  EXPECT_EQ((*said)["description"], "Tovrel's Plug-in loaded");
  EXPECT_EQ((*said)["described_by"], "text");
  EXPECT_EQ((*said)["text"], "Tovrel's Plug-in loaded");
  EXPECT_EQ((*said)["button"], "OK");
  EXPECT_EQ((*said)["button_default"], "True");
  EXPECT_EQ((*said)["button_focused"], "True");
  windows.Press(load.window, XK_Return, XK_Shift_L);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(windows.StillUp(load.window)) << "Shift+Enter acknowledged the notice";
  windows.Press(load.window, XK_Return);

  const NoticeWindow tag = windows.Next("plugin-host");
  ASSERT_NE(tag.window, 0u) << host.Output();
  said = ReadAccessible(tag.process);
  ASSERT_TRUE(said);
  EXPECT_EQ((*said)["text"], "Parse Tag Event. Tag: abc");
  windows.Press(tag.window, XK_Escape);
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  EXPECT_NE(host.Output().find("ParseTag(\"abc\") -> 0x00000001 result \"test\\0\""),
            std::string::npos)
      << host.Output();
}

TEST_F(DesktopNotice, TheCloseBoxTheOkKeyAndAScreenReaderAcknowledge) {
  ChildProcess host =
      WithoutTerminal({hostPath, modulePath, "notify", "x", "notify", "y"}, DesktopEnvironment());
  NoticeWindows windows(display_->get());
  const NoticeWindow load = windows.Next("plugin-host");
  ASSERT_NE(load.window, 0u) << host.Output();
  windows.CloseBox(load.window);
  const NoticeWindow first = windows.Next("plugin-host");
  ASSERT_NE(first.window, 0u) << host.Output();
  windows.Press(first.window, XK_space);  // the focused OK button
  const NoticeWindow second = windows.Next("plugin-host");
  ASSERT_NE(second.window, 0u) << host.Output();
  EXPECT_TRUE(ReadAccessible(second.process, std::nullopt, true)) << "the OK button's action";
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  EXPECT_NE(host.Output().find("ReceiveNotify(\"y\") -> 0x00000000"), std::string::npos)
      << host.Output();
}

TEST_F(DesktopNotice, TextIsShownPlainAndAnyByteOrLayoutControlVisibly) {
  const std::string text =
      "caf\xc3\xa9 \xe9 <b>not bold</b> &amp; tab\there\r\nnext \x1b[1m "
      "file\xe2\x80\xaetxt.exe \xe2\x81\xa6isolated\xe2\x81\xa9 line\xe2\x80\xa8sep";
  std::string output;
  const auto read =
      AcknowledgeNotices({hostPath, modulePath, "notify", text}, "plugin-host", output);
  ASSERT_EQ(read.size(), 2u) << output;
  const std::string shown =
      "ReceiveNotify Event. Text: caf\xc3\xa9 \\xE9 <b>not bold</b> &amp; "
      "tab\there^M\nnext ^[[1m file\\u202Etxt.exe \\u2066isolated\\u2069 line\\u2028sep";
  auto notice = read[1];
  EXPECT_EQ(notice["text"], shown);
  EXPECT_EQ(notice["description"], shown);
}

// Waits up to kPatience for the next event on `display` that `wanted`
// takes, passing over the others.
template <typename Wanted>
bool NextEvent(Display* display, XEvent& event, Wanted wanted) {
  for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
    if (::XPending(display) == 0) {
      pollfd ready{ConnectionNumber(display), POLLIN, 0};
      ::poll(&ready, 1, 50);
      continue;
    }
    ::XNextEvent(display, &event);
    if (wanted(event)) return true;
  }
  return false;
}

// A client of the X server `name` with a window of its own, that asks for
// a selection as a program that pastes does and reads what the owner
// answers: in one property, or for a large text in the pieces of an
// incremental transfer (the owner writes the next piece once the last one is
// deleted; an empty piece ends it).
//
// It asks for the one target it is given and never for another: xclip,
// asked for UTF8_STRING, asks for STRING next when the first request finds
// no owner, and an owner that has taken the clipboard meanwhile serves that
// as Latin-1 with its line ends made LF, as STRING wants them: a copy read
// just as it is made then came back short by its CRs.
class SelectionReader {
 public:
  explicit SelectionReader(const std::string& name) : display_(Connect(name)) {
    if (display_ == nullptr) return;
    window_ = ::XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    ::XSelectInput(display_, window_, PropertyChangeMask);
  }
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;
  ~SelectionReader() {
    if (display_ == nullptr) return;
    ::XDestroyWindow(display_, window_);
    ::XCloseDisplay(display_);
  }

  Display* display() const { return display_; }
  Window window() const { return window_; }
  Atom AtomOf(const char* name) const { return ::XInternAtom(display_, name, False); }

  // Whether `selection` has an owner, or gets one within kPatience.
  bool WaitForOwner(const char* selection) {
    if (display_ == nullptr) return false;
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      if (::XGetSelectionOwner(display_, AtomOf(selection)) != None) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // What the owner of `selection` gives as `target`; nothing when it has no
  // owner, the owner refuses, or the transfer does not finish.
  std::optional<std::string> Read(const char* selection, const char* target) {
    if (display_ == nullptr) return std::nullopt;
    const Atom property = AtomOf("TOVREL_PASTED");
    ::XConvertSelection(display_, AtomOf(selection), AtomOf(target), property, window_,
                        CurrentTime);
    XEvent notified{};
    if (!NextEvent(display_, notified,
                   [&](const XEvent& event) {
                     return event.type == SelectionNotify && event.xselection.requestor == window_;
                   }) ||
        notified.xselection.property == None) {
      return std::nullopt;
    }
    Atom type = None;
    std::string text;
    // Taking the INCR property away is what starts the transfer.
    if (!TakeProperty(property, type, text)) return std::nullopt;
    if (type == AtomOf("INCR")) {
      text.clear();
      for (std::string piece;; text += piece) {
        XEvent written{};
        if (!NextEvent(display_, written, [&](const XEvent& event) {
              return event.type == PropertyNotify && event.xproperty.window == window_ &&
                     event.xproperty.atom == property && event.xproperty.state == PropertyNewValue;
            })) {
          return std::nullopt;
        }
        if (!TakeProperty(property, type, piece)) return std::nullopt;
        if (piece.empty()) break;
      }
    }
    if (type != AtomOf(target)) return std::nullopt;
    return text;
  }

 private:
  // Reads `property` whole and deletes it.
  bool TakeProperty(Atom property, Atom& type, std::string& bytes) {
    bytes.clear();
    for (unsigned long left = 1; left != 0;) {
      int format = 0;
      unsigned long items = 0;
      unsigned char* value = nullptr;
      if (::XGetWindowProperty(display_, window_, property, static_cast<long>(bytes.size() / 4),
                               1 << 20, True, AnyPropertyType, &type, &format, &items, &left,
                               &value) != Success) {
        return false;
      }
      if (value != nullptr) {
        if (format == 8) bytes.append(reinterpret_cast<char*>(value), items);
        ::XFree(value);
      }
      if (format != 8 && type != AtomOf("INCR")) return false;
    }
    return true;
  }

  Display* display_;
  Window window_ = 0;
};

// What a program that pastes gets from the clipboard of display `name` as
// UTF-8 text, once the clipboard has an owner: the key that copies it is
// handled while this waits. One request, taken as it is answered.
std::string PastedText(const std::string& name) {
  SelectionReader reader(name);
  if (!reader.WaitForOwner("CLIPBOARD")) return {};
  return reader.Read("CLIPBOARD", "UTF8_STRING").value_or("");
}

// The notice as Ctrl+C puts it on the clipboard: laid out as on the Windows
// build, with the title and text as the window shows them.
std::string CopiedNotice(const std::string& title, const std::string& shown) {
  const std::string rule = "---------------------------\r\n";
  return rule + title + "\r\n" + rule + shown + "\r\n" + rule + "OK   \r\n" + rule;
}

// Where two texts part, for texts too long to print whole.
std::string FirstDifference(const std::string& got, const std::string& expected) {
  const auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first;
  return "first difference at " + std::to_string(at - got.begin()) + " of " +
         std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size());
}

// Ctrl+C and Ctrl+Insert copy the whole notice, a megabyte too; the notice
// stays up until it is acknowledged.
TEST_F(DesktopNotice, CtrlCAndCtrlInsertCopyTheNotice) {
  struct Case {
    const char* what;
    std::vector<std::string> host;
    KeySym key;  // with Ctrl
    std::string shown;
    std::string answer;  // what the host says the call answered
  };
  const std::string opening = "ReceiveNotify Event. Text: ";
  const Case cases[] = {
      {"Ctrl+C, the text in its visible form",
       {hostPath, modulePath, "notify", "caf\xc3\xa9 \xe9 tab\there\r\nnext \x1b[1m"},
       XK_c,
       opening + "caf\xc3\xa9 \\xE9 tab\there^M\nnext ^[[1m",
       "ReceiveNotify(\"caf\\xC3\\xA9 \\xE9 tab\\there\\x0D\\nnext \\x1B[1m\") -> 0x00000000"},
      {"Ctrl+Insert",
       {hostPath, modulePath, "notify", "second"},
       XK_Insert,
       opening + "second",
       "ReceiveNotify(\"second\") -> 0x00000000"},
      {"a megabyte",
       {testHostPath, modulePath, "--notify", "run"},
       XK_c,
       opening + std::string(1u << 20, 'x'),
       "ReceiveNotify -> 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostPastLoad run = PastLoad(c.host);
    ASSERT_NE(run.notice.window, 0u) << run.host.Output();
    run.windows.Press(run.notice.window, c.key, XK_Control_L);
    const std::string pasted = PastedText(display_->name());
    const std::string expected = CopiedNotice(run.title, c.shown);
    EXPECT_TRUE(pasted == expected) << FirstDifference(pasted, expected);
    EXPECT_TRUE(run.windows.StillUp(run.notice.window)) << "copying acknowledged the notice";
    run.windows.Press(run.notice.window, XK_Return);
    EXPECT_EQ(run.host.Finish(), 0) << run.host.Output();
    EXPECT_NE(run.host.Output().find(c.answer), std::string::npos) << run.host.Output();
  }
}

// With a Cyrillic layout active beside a Latin one, Ctrl and the key that
// types "c" in the Latin layout copy, as the toolkit's own shortcuts do.
TEST_F(DesktopNotice, CtrlCCopiesWhileANonLatinLayoutIsActive) {
  VirtualDisplay own;  // of this test alone: its keyboard layouts change
  ASSERT_NE(own.get(), nullptr);
  ASSERT_EQ(std::system(("setxkbmap -display '" + own.name() + "' -layout us,ru").c_str()), 0);
  ASSERT_TRUE(::XkbLockGroup(own.get(), XkbUseCoreKbd, 1));
  ::XSync(own.get(), False);
  ASSERT_EQ(::XkbKeycodeToKeysym(own.get(), ::XKeysymToKeycode(own.get(), XK_c), 1, 0),
            static_cast<KeySym>(XK_Cyrillic_es));
  HostPastLoad run({hostPath, modulePath, "notify", "layout"}, own.get(),
                   DesktopEnvironment(own.name()));
  ASSERT_NE(run.notice.window, 0u) << run.host.Output();
  run.windows.Press(run.notice.window, XK_c, XK_Control_L);
  EXPECT_EQ(PastedText(own.name()),
            CopiedNotice("plugin-host", "ReceiveNotify Event. Text: layout"));
  run.windows.Press(run.notice.window, XK_Return);
  EXPECT_EQ(run.host.Finish(), 0) << run.host.Output();
}

// A desktop's clipboard manager, as small as the convention allows: it owns
// CLIPBOARD_MANAGER, and when a program that ends asks it to keep the
// clipboard (SAVE_TARGETS) it fetches the text and takes the clipboard over.
class ClipboardManager {
 public:
  explicit ClipboardManager(const std::string& name) : client_(name) {
    if (client_.display() == nullptr) return;
    ::XSetSelectionOwner(client_.display(), client_.AtomOf("CLIPBOARD_MANAGER"), client_.window(),
                         CurrentTime);
    ::XSync(client_.display(), False);
  }

  // Serves until a program hands the clipboard over: the text it held.
  std::optional<std::string> Keep() {
    Display* display = client_.display();
    if (display == nullptr) return std::nullopt;
    XEvent request{};
    if (!NextEvent(display, request, [&](const XEvent& event) {
          return event.type == SelectionRequest &&
                 event.xselectionrequest.selection == client_.AtomOf("CLIPBOARD_MANAGER") &&
                 event.xselectionrequest.target == client_.AtomOf("SAVE_TARGETS");
        })) {
      return std::nullopt;
    }
    const auto text = client_.Read("CLIPBOARD", "UTF8_STRING");
    ::XSetSelectionOwner(display, client_.AtomOf("CLIPBOARD"), client_.window(), CurrentTime);
    XEvent done{};
    done.xselection.type = SelectionNotify;
    done.xselection.requestor = request.xselectionrequest.requestor;
    done.xselection.selection = request.xselectionrequest.selection;
    done.xselection.target = request.xselectionrequest.target;
    done.xselection.property = request.xselectionrequest.property;
    done.xselection.time = request.xselectionrequest.time;
    ::XSendEvent(display, done.xselection.requestor, False, NoEventMask, &done);
    ::XSync(display, False);
    return text;
  }

 private:
  SelectionReader client_;
};

// A copy outlives the notice where the desktop keeps the clipboard: the
// window hands it to the clipboard manager as it ends, and ends.
TEST_F(DesktopNotice, ACopyOutlivesTheNoticeWithAClipboardManager) {
  ClipboardManager manager(display_->name());
  HostPastLoad run = PastLoad({hostPath, modulePath, "notify", "kept"});
  ASSERT_NE(run.notice.window, 0u) << run.host.Output();
  run.windows.Press(run.notice.window, XK_c, XK_Control_L);
  ASSERT_FALSE(PastedText(display_->name()).empty());
  run.windows.Press(run.notice.window, XK_Return);
  EXPECT_EQ(manager.Keep(), CopiedNotice("plugin-host", "ReceiveNotify Event. Text: kept"));
  EXPECT_EQ(run.host.Finish(), 0) << run.host.Output();
  EXPECT_NE(run.host.Output().find("ReceiveNotify(\"kept\") -> 0x00000000"), std::string::npos)
      << run.host.Output();
}

// The host's descriptor that it did not mark close-on-exec (its program
// file) never reaches the helper, whatever the host does with SIGCHLD; a host
// with standard error closed gives the helper /dev/null there, not its
// display connection.
TEST_F(DesktopNotice, HostHabitsDoNotReachTheHelper) {
  struct Case {
    const char* habit;
    const char* helper_stderr;  // what the helper's standard error must be; any if null
  };
  const Case cases[] = {
      {"--ignore-sigchld", nullptr},
      {"--reap-children", nullptr},
      {"--close-stderr", "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.habit);
    ChildProcess host = WithoutTerminal({testHostPath, modulePath, c.habit}, DesktopEnvironment());
    NoticeWindows windows(display_->get());
    for (int notice = 0; notice < 2; ++notice) {
      const NoticeWindow window = windows.Next("desktop_test_host");
      ASSERT_NE(window.window, 0u) << host.Output();
      const auto files = OpenFiles(window.process);
      ASSERT_FALSE(files.empty());
      for (const auto& [descriptor, file] : files) {
        EXPECT_EQ(file.find("desktop_test_host"), std::string::npos) << descriptor << " " << file;
      }
      ASSERT_EQ(files.count(STDERR_FILENO), 1u);
      if (c.helper_stderr != nullptr) {
        EXPECT_EQ(files.at(STDERR_FILENO), c.helper_stderr);
      }
      windows.Press(window.window, XK_Return);
    }
    EXPECT_EQ(host.Finish(), 0) << host.Output();
    EXPECT_NE(host.Output().find("ParseTag(call 1) -> 1 \"test\""), std::string::npos)
        << host.Output();
  }
}

// A megabyte of each kind of text that is hard to lay out comes up drawn as
// lines wrapped within the window, and a run without blanks breaks between
// its characters with no hyphen drawn at the breaks.
TEST_F(DesktopNotice, AMegabyteOfAnyKindComesUpWrapped) {
  struct Case {
    const char* kind;
    bool breaks_within_words;  // each line but the last ends inside a run of letters
  };
  const Case cases[] = {{"words", false}, {"run", true}, {"lines", false}, {"random", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    HostPastLoad run = PastLoad({testHostPath, modulePath, "--notify", c.kind});
    ASSERT_NE(run.notice.window, 0u) << run.host.Output();
    // Drawn once the window has been painted: a busy machine may take a moment.
    Ink ink;
    std::vector<DrawnLine> lines;
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      ink = TakeInk(display_->get(), run.notice.window);
      lines = DrawnLines(ink);
      if (lines.size() >= 25) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(ink.width, 0);
    EXPECT_LE(ink.width, 1280 / 2 + 60) << "wider than half the screen";
    EXPECT_GE(lines.size(), 25u) << "drawn as " << lines.size() << " lines";
    if (c.breaks_within_words) {
      int line_height = 0;
      for (const auto& line : lines) line_height = std::max(line_height, line.bottom - line.top);
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_GE(2 * LastGlyphHeight(ink, lines[i]), line_height) << "line " << i << " ends in "
                                                                   << "a glyph not in the text";
      }
    }
    run.windows.Press(run.notice.window, XK_Return);
    EXPECT_EQ(run.host.Finish(), 0) << run.host.Output();
    EXPECT_NE(run.host.Output().find("ReceiveNotify -> 0"), std::string::npos) << run.host.Output();
  }
}

// All of a megabyte reaches a screen reader, whole.
TEST_F(DesktopNotice, AMegabyteReachesTheWindowWhole) {
  HostPastLoad run = PastLoad({testHostPath, modulePath, "--notify", "words"});
  ASSERT_NE(run.notice.window, 0u) << run.host.Output();
  const std::string opening = "ReceiveNotify Event. Text: ";
  auto said = ReadAccessible(run.notice.process, opening.size() + (1u << 20));
  ASSERT_TRUE(said);
  const std::string& text = (*said)["text"];
  // Read as the text it is: the breaks of the lines it is drawn in are not
  // part of it.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.size(), opening.size() + (1u << 20));
  EXPECT_EQ(text.substr(0, opening.size()), opening);
  // The alert's description, read out when it comes up, is the text's start
  // and says that more follows.
  const std::string& description = (*said)["description"];
  const std::string more = "\xE2\x80\xA6";
  ASSERT_GT(description.size(), more.size());
  EXPECT_LT(description.size(), text.size());
  EXPECT_EQ(description.substr(description.size() - more.size()), more);
  EXPECT_EQ(text.substr(0, description.size() - more.size()),
            description.substr(0, description.size() - more.size()));
  run.windows.Press(run.notice.window, XK_Return);
  EXPECT_EQ(run.host.Finish(), 0) << run.host.Output();
}

// A megabyte of line breaks is a million lines: the window comes up with the
// first of them, End shows the last, and a screen reader reads all of it.
TEST_F(DesktopNotice, AMillionLinesScrollToTheirEndAndReadWhole) {
  HostPastLoad run = PastLoad({testHostPath, modulePath, "--notify", "breaks"});
  ASSERT_NE(run.notice.window, 0u) << run.host.Output();
  const NoticeWindow& notice = run.notice;
  // One line of ink in the message area: at its top before End, in its
  // lower half after it.
  const auto only_line = [&](bool at_end) {
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      const Ink ink = TakeInk(display_->get(), notice.window);
      const auto lines = DrawnLines(ink);
      if (lines.size() == 1 && (lines[0].top > (ink.height - 60) / 2) == at_end) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  EXPECT_TRUE(only_line(false)) << "the opening line is not drawn alone at the top";
  run.windows.Press(notice.window, XK_End);
  EXPECT_TRUE(only_line(true)) << "the last line is not drawn alone at the bottom";

  const std::string opening = "ReceiveNotify Event. Text: ";
  const std::string last = "the last line";
  auto said = ReadAccessible(notice.process, opening.size() + last.size());
  ASSERT_TRUE(said);
  const std::string expected = opening + std::string((1u << 20) - last.size(), '\n') + last;
  EXPECT_TRUE((*said)["text"] == expected) << (*said)["text"].size() << " characters read";
  run.windows.Press(notice.window, XK_Return);
  EXPECT_EQ(run.host.Finish(), 0) << run.host.Output();
}

// A module loaded by a relative path still finds its window program after
// the host has changed directory.
TEST_F(DesktopNotice, ARelativeLoadSurvivesAChangeOfDirectory) {
  const std::filesystem::path module = std::filesystem::absolute(modulePath);
  ChildProcess host = WithoutTerminal({testHostPath, "./" + module.filename().string(), "--chdir"},
                                      DesktopEnvironment(), module.parent_path().string());
  NoticeWindows windows(display_->get());
  for (int notice = 0; notice < 2; ++notice) {
    const NoticeWindow window = windows.Next("desktop_test_host");
    ASSERT_NE(window.window, 0u) << "notice " << notice << ": " << host.Output();
    windows.Press(window.window, XK_Return);
  }
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  EXPECT_NE(host.Output().find("ParseTag(call 1) -> 1 \"test\""), std::string::npos)
      << host.Output();
}

// A notice whose host has died goes too.
TEST_F(DesktopNotice, TheNoticeGoesWithItsHost) {
  ChildProcess host = WithoutTerminal({hostPath, modulePath}, DesktopEnvironment());
  NoticeWindows windows(display_->get());
  const NoticeWindow load = windows.Next("plugin-host");
  ASSERT_NE(load.window, 0u) << host.Output();
  host.Kill();
  const auto deadline = Clock::now() + kPatience;
  while (windows.StillUp(load.window) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(windows.StillUp(load.window)) << "the notice outlived its host";
}

// Without a window the notice comes up in the terminal: the display cannot
// be opened, or the helper is not beside the module.
TEST_F(DesktopNotice, FallsBackToTheTerminal) {
  const std::filesystem::path lone =
      std::filesystem::temp_directory_path() / ("tovrel-lone-module-" + std::to_string(::getpid()));
  std::filesystem::create_directories(lone);
  std::filesystem::copy_file(modulePath, lone / "tovrel_plugin.so",
                             std::filesystem::copy_options::overwrite_existing);
  struct Case {
    const char* what;
    std::string module;
    std::string display;
  };
  const Case cases[] = {
      {"a display that cannot be opened", modulePath, ":149.7"},
      {"no helper beside the module", (lone / "tovrel_plugin.so").string(), display_->name()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess host =
        OnTerminal({hostPath, c.module, "tag", "abc"}, DesktopEnvironment(c.display));
    ASSERT_TRUE(host.WaitFor("press Enter")) << host.Output();
    host.Type("\r");
    ASSERT_TRUE(host.WaitFor("press Enter", 2)) << host.Output();
    host.Type("\r");
    EXPECT_EQ(host.Finish(), 0) << host.Output();
    EXPECT_NE(host.Output().find("Parse Tag Event. Tag: abc"), std::string::npos);
    EXPECT_NE(host.Output().find("result \"test\\0\""), std::string::npos) << host.Output();
  }
  std::filesystem::remove_all(lone);
}

// A display that takes the connection and never answers: the window is given
// up on, and the notice comes up in the terminal.
TEST_F(DesktopNotice, AnUnresponsiveDisplayFallsBackToTheTerminal) {
  int number = 140;
  std::string socket_path;
  for (; number < 150; ++number) {
    socket_path = "/tmp/.X11-unix/X" + std::to_string(number);
    if (!std::filesystem::exists(socket_path)) break;
  }
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 16), 0);  // connections wait in the queue, unanswered

  ChildProcess host = OnTerminal({testHostPath, modulePath, "--tags", "0"},
                                 DesktopEnvironment(":" + std::to_string(number)));
  EXPECT_TRUE(host.WaitFor("press Enter")) << host.Output();
  host.Type("\r");
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  EXPECT_NE(host.Output().find("Tovrel's Plug-in loaded"), std::string::npos) << host.Output();
  ::close(listener);
  std::filesystem::remove(socket_path);
}

// A display with nobody there (an SSH session whose forward died, a closed
// desktop) or one that refuses the host (a server that wants a cookie the
// host lacks, as after su): no time is spent trying it again, every notice
// comes up in the terminal, and the host's standard error gets one line
// saying why, not the toolkit's or the X library's own words.
TEST_F(DesktopNotice, AnAbsentOrRefusingDisplayGivesTheTerminalAndOneLine) {
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("tovrel-displays-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  VirtualDisplay refusing(false, false, (work / "cookie").string());
  ASSERT_TRUE(refusing.ready());
  struct Case {
    const char* what;
    Environment environment;
    const char* why;
  };
  const Case cases[] = {
      {"no X server",
       {{"DISPLAY", ":149"}, {"WAYLAND_DISPLAY", std::nullopt}},
       "no display server answers"},
      {"no Wayland compositor",
       {{"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", "wayland-gone"},
        {"XDG_RUNTIME_DIR", work.string()}},
       "no display server answers"},
      {"an X server that wants a cookie the host lacks",
       {{"DISPLAY", refusing.name()},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"XAUTHORITY", (work / "no-cookie").string()}},
       "refused the connection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess host = OnTerminal({hostPath, modulePath, "tag", "abc"}, c.environment);
    ASSERT_TRUE(host.WaitFor("press Enter")) << host.Output();
    host.Type("\r");
    ASSERT_TRUE(host.WaitFor("press Enter", 2)) << host.Output();
    host.Type("\r");
    EXPECT_EQ(host.Finish(), 0) << host.Output();
    EXPECT_NE(host.Output().find("result \"test\\0\""), std::string::npos) << host.Output();
    const std::string errors = host.Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("tovrel_plugin: no notice window", 0), 0u) << errors;
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
  }
  std::filesystem::remove_all(work);
}

TEST_F(DesktopNotice, NeitherWindowNorTerminalLeavesTheModuleInert) {
  ChildProcess host =
      WithoutTerminal({hostPath, modulePath, "tag", "abc"}, DesktopEnvironment(":149.7"));
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  EXPECT_NE(host.Output().find("the load notice could not be shown"), std::string::npos)
      << host.Output();
  EXPECT_NE(host.Output().find("ParseTag(\"abc\") -> 0x00000000"), std::string::npos)
      << host.Output();
}

// Many notices in a row on a busy machine, on an X server that resets
// whenever its last client leaves (between two notices the helper is its
// only one): every notice comes up, and every call answers as it should.
TEST(DesktopNoticeUnderLoad, EveryNoticeComesUpOnAServerThatResets) {
  constexpr int kCalls = 200;
  VirtualDisplay resetting(true, false);
  ASSERT_TRUE(resetting.ready());
  std::atomic<bool> busy{true};
  std::vector<std::thread> loops;
  for (int i = 0; i < 2; ++i) {
    loops.emplace_back([&] {
      volatile unsigned long spin = 0;
      while (busy.load(std::memory_order_relaxed)) spin = spin + 1;
    });
  }
  ChildProcess host =
      WithoutTerminal({testHostPath, modulePath, "--tags", std::to_string(kCalls)},
                      {{"DISPLAY", resetting.name()}, {"WAYLAND_DISPLAY", std::nullopt}});
  pid_t last = 0;
  int shown = 0;
  for (; shown <= kCalls; ++shown) {
    // Connected only while looking, so that the helper is the server's only
    // client once the notice is acknowledged.
    Display* display = Connect(resetting.name());
    if (display == nullptr) break;
    NoticeWindows windows(display, last);
    const NoticeWindow window = windows.Next("desktop_test_host");
    if (window.window != 0) windows.Press(window.window, XK_Return);
    last = windows.last();
    ::XCloseDisplay(display);
    if (window.window == 0) break;
  }
  busy = false;
  for (auto& loop : loops) loop.join();
  EXPECT_EQ(shown, kCalls + 1) << host.Output();
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  for (int call = 1; call <= kCalls; ++call) {
    const std::string answer = "ParseTag(call " + std::to_string(call) + ") -> 1 \"test\"";
    EXPECT_NE(host.Output().find(answer), std::string::npos) << answer;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: desktop_notice_tests PLUGIN_HOST MODULE DESKTOP_TEST_HOST "
                 "ACCESSIBILITY_READER\n");
    return 2;
  }
  hostPath = argv[1];
  modulePath = argv[2];
  testHostPath = argv[3];
  accessibilityReaderPath = argv[4];
  return RUN_ALL_TESTS();
}
