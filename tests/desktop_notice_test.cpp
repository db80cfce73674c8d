// Desktop notices with the real helper under a real X server (Xvfb) that the
// suite starts for itself. Windows are found through the X server by their
// title, what they show is read back through the helper's trace, and they
// are acknowledged with real key events (XTEST) or the close request a
// window manager sends for the close box.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string hostPath;
std::string modulePath;
std::string testHostPath;

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// Environment changes for a child: a value, or nullopt to remove the name.
using Environment = std::map<std::string, std::optional<std::string>>;

void Apply(const Environment& environment) {
  for (const auto& [name, value] : environment) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

// A host started in a session of its own with no terminal at all, its
// output and errors collected; or, with a terminal, on a pseudo-terminal.
class Host {
 public:
  Host(std::vector<std::string> args, const Environment& environment, bool with_terminal) {
    if (with_terminal) {
      pid_ = ::forkpty(&output_, nullptr, nullptr, nullptr);
      if (pid_ == 0) Exec(args, environment);
      return;
    }
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::dup2(pipe_ends[1], STDOUT_FILENO);
      ::dup2(pipe_ends[1], STDERR_FILENO);
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, STDIN_FILENO);
      Exec(args, environment);
    }
    ::close(pipe_ends[1]);
    output_ = pipe_ends[0];
  }
  ~Host() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }

  // Reads what has arrived, waiting up to `wait` for more.
  void Read(std::chrono::milliseconds wait) {
    pollfd ready{output_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
    char chunk[65536];
    const auto got = ::read(output_, chunk, sizeof chunk);
    if (got > 0) output_text_.append(chunk, static_cast<std::size_t>(got));
    if (got <= 0) done_reading_ = true;
  }
  bool WaitForOutput(const std::string& marker, int count = 1) {
    const auto deadline = Clock::now() + kPatience;
    while (Occurrences(marker) < count && !done_reading_ && Clock::now() < deadline) {
      Read(std::chrono::milliseconds(100));
    }
    return Occurrences(marker) >= count;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(::write(output_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Reads to the end; the exit status, or -1.
  int Finish() {
    const auto deadline = Clock::now() + kPatience;
    while (!done_reading_ && Clock::now() < deadline) Read(std::chrono::milliseconds(100));
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Output() const { return output_text_; }

 private:
  [[noreturn]] static void Exec(std::vector<std::string>& args, const Environment& environment) {
    Apply(environment);
    auto argv = Argv(args);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int Occurrences(const std::string& marker) const {
    int found = 0;
    for (auto at = output_text_.find(marker); at != std::string::npos;
         at = output_text_.find(marker, at + 1)) {
      ++found;
    }
    return found;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string output_text_;
  bool done_reading_ = false;
};

int IgnoreXErrors(Display*, XErrorEvent*) {
  return 0;  // windows come and go while they are looked at
}

// An X server of the suite's own, and a connection to it.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    for (int number = 150; number < 200; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
      name_ = ":" + std::to_string(number);
      // No key repeat: a key press that a busy machine holds a moment too long
      // must not acknowledge the next notice too.
      std::vector<std::string> args = {"Xvfb",      name_, "-screen",  "0",     "1280x1024x24",
                                       "-nolisten", "tcp", "-ardelay", "600000"};
      auto argv = Argv(args);
      if (::posix_spawnp(&server_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) return;
      const auto deadline = Clock::now() + kPatience;
      while (Clock::now() < deadline && display_ == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::filesystem::exists(socket)) display_ = ::XOpenDisplay(name_.c_str());
      }
      ::XSetErrorHandler(IgnoreXErrors);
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
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  pid_t server_ = -1;
  Display* display_ = nullptr;
};

std::string WindowTitle(Display* display, Window window) {
  const Atom net_wm_name = ::XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = ::XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* value = nullptr;
  std::string title;
  if (::XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format,
                           &items, &left, &value) == Success &&
      value != nullptr) {
    title.assign(reinterpret_cast<char*>(value), items);
    ::XFree(value);
  }
  return title;
}

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return ::XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// What the helper says each window showed, in order.
struct Shown {
  std::string descriptors;
  std::string title;
  std::string text;
};

std::vector<Shown> ReadTrace(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<Shown> records;
  std::size_t at = 0;
  for (auto end = all.find("\n\x1e\n", at); end != std::string::npos;
       at = end + 3, end = all.find("\n\x1e\n", at)) {
    const std::string record = all.substr(at, end - at);
    const auto title_at = record.find("\ntitle: ");
    const auto text_at = record.find("\ntext: ");
    if (title_at == std::string::npos || text_at == std::string::npos) continue;
    records.push_back({record.substr(13, title_at - 13),
                       record.substr(title_at + 8, text_at - title_at - 8),
                       record.substr(text_at + 7)});
  }
  return records;
}

// The notices of one host, in turn. A notice's helper has ended before the
// next one starts, and X may give the next window the same identifier: the
// helper's trace tells one notice from the next.
class NoticeWindows {
 public:
  NoticeWindows(Display* display, std::filesystem::path trace)
      : display_(display), trace_(std::move(trace)) {}

  // The next notice's window, titled `title`, found through the X server.
  Window Next(const std::string& title) {
    ++notices_;
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      if (ReadTrace(trace_).size() < notices_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (::XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
          const Window window = children[i];
          if (Viewable(display_, window) && WindowTitle(display_, window) == title) {
            ::XFree(children);
            return window;
          }
        }
        if (children != nullptr) ::XFree(children);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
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

 private:
  Display* display_;
  std::filesystem::path trace_;
  std::size_t notices_ = 0;
};

class DesktopNotice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new VirtualDisplay; }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(display_->get(), nullptr) << "no virtual display";
    trace_ = std::filesystem::temp_directory_path() /
             ("tovrel-notice-trace-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove(trace_);
  }
  void TearDown() override { std::filesystem::remove(trace_); }

  Environment DesktopEnvironment() const {
    return {{"DISPLAY", display_->name()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"TOVREL_NOTICE_TRACE", trace_.string()}};
  }

  // Runs a host without a terminal, acknowledges its notices (the load
  // notice and one call's) with Enter, and returns what they showed.
  std::vector<Shown> AcknowledgeTwoNotices(std::vector<std::string> args, const std::string& title,
                                           std::string& output) {
    std::filesystem::remove(trace_);
    Host host(std::move(args), DesktopEnvironment(), false);
    NoticeWindows windows(display_->get(), trace_);
    for (int notice = 0; notice < 2; ++notice) {
      const Window window = windows.Next(title);
      EXPECT_NE(window, 0u) << host.Output();
      if (window == 0) break;
      windows.Press(window, XK_Return);
    }
    EXPECT_EQ(host.Finish(), 0) << host.Output();
    output = host.Output();
    return ReadTrace(trace_);
  }

  static inline VirtualDisplay* display_ = nullptr;
  std::filesystem::path trace_;
};

TEST_F(DesktopNotice, AHostWithoutATerminalShowsWindowsAndGetsItsResult) {
  Host host({hostPath, modulePath, "tag", "abc"}, DesktopEnvironment(), false);
  NoticeWindows windows(display_->get(), trace_);
  const Window load = windows.Next("plugin-host");
  ASSERT_NE(load, 0u) << host.Output();
  windows.Press(load, XK_Return, XK_Shift_L);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(windows.StillUp(load)) << "Shift+Enter acknowledged the notice";
  windows.Press(load, XK_Return);
  const Window tag = windows.Next("plugin-host");
  ASSERT_NE(tag, 0u) << host.Output();
  windows.Press(tag, XK_Escape);
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  EXPECT_NE(host.Output().find("ParseTag(\"abc\") -> 0x00000001 result \"test\\0\""),
            std::string::npos)
      << host.Output();

  const auto shown = ReadTrace(trace_);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "plugin-host");
  EXPECT_EQ(shown[0].text, "Tovrel's Plug-in loaded");
  EXPECT_EQ(shown[1].text, "Parse Tag Event. Tag: abc");
  for (const auto& notice : shown) EXPECT_EQ(notice.descriptors, "0 1 2");
}

TEST_F(DesktopNotice, TheCloseBoxAndTheOkButtonKeyAcknowledge) {
  Host host({hostPath, modulePath, "notify", "x"}, DesktopEnvironment(), false);
  NoticeWindows windows(display_->get(), trace_);
  const Window load = windows.Next("plugin-host");
  ASSERT_NE(load, 0u) << host.Output();
  windows.CloseBox(load);
  const Window notify = windows.Next("plugin-host");
  ASSERT_NE(notify, 0u) << host.Output();
  windows.Press(notify, XK_space);  // the focused OK button
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  EXPECT_NE(host.Output().find("ReceiveNotify(\"x\") -> 0x00000000"), std::string::npos)
      << host.Output();
}

TEST_F(DesktopNotice, TextIsShownPlainAndAnyByteVisibly) {
  const std::string text = "caf\xc3\xa9 \xe9 <b>not bold</b> &amp; tab\there\r\nnext \x1b[1m";
  std::string output;
  const auto shown =
      AcknowledgeTwoNotices({hostPath, modulePath, "notify", text}, "plugin-host", output);
  ASSERT_EQ(shown.size(), 2u) << output;
  EXPECT_EQ(shown[1].text,
            "ReceiveNotify Event. Text: caf\xc3\xa9 \\xE9 <b>not bold</b> &amp; "
            "tab\there^M\nnext ^[[1m");
}

TEST_F(DesktopNotice, HostsThatIgnoreOrReapChildrenAndLeaveDescriptorsOpenStillWork) {
  for (const char* habit : {"--ignore-sigchld", "--reap-children"}) {
    SCOPED_TRACE(habit);
    std::string output;
    const auto shown =
        AcknowledgeTwoNotices({testHostPath, modulePath, habit}, "desktop_test_host", output);
    EXPECT_NE(output.find("ParseTag -> 1 \"test\""), std::string::npos) << output;
    ASSERT_EQ(shown.size(), 2u) << output;
    for (const auto& notice : shown) EXPECT_EQ(notice.descriptors, "0 1 2");
  }
}

TEST_F(DesktopNotice, AMegabyteOfTextComesUpWhole) {
  std::string output;
  const auto shown = AcknowledgeTwoNotices({testHostPath, modulePath, "--notify-bytes", "1048576"},
                                           "desktop_test_host", output);
  ASSERT_EQ(shown.size(), 2u) << output;
  EXPECT_EQ(shown[1].text.size(), std::string("ReceiveNotify Event. Text: ").size() + (1u << 20));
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
    Environment environment = DesktopEnvironment();
    environment["DISPLAY"] = c.display;
    Host host({hostPath, c.module, "tag", "abc"}, environment, true);
    ASSERT_TRUE(host.WaitForOutput("press Enter")) << host.Output();
    host.Type("\r");
    ASSERT_TRUE(host.WaitForOutput("press Enter", 2)) << host.Output();
    host.Type("\r");
    EXPECT_EQ(host.Finish(), 0) << host.Output();
    EXPECT_NE(host.Output().find("Parse Tag Event. Tag: abc"), std::string::npos);
    EXPECT_NE(host.Output().find("result \"test\\0\""), std::string::npos) << host.Output();
  }
  EXPECT_FALSE(std::filesystem::exists(trace_)) << "a window came up";
  std::filesystem::remove_all(lone);
}

TEST_F(DesktopNotice, NeitherWindowNorTerminalLeavesTheModuleInert) {
  Environment environment = DesktopEnvironment();
  environment["DISPLAY"] = ":149.7";
  Host host({hostPath, modulePath, "tag", "abc"}, environment, false);
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  EXPECT_NE(host.Output().find("the load notice could not be shown"), std::string::npos)
      << host.Output();
  EXPECT_NE(host.Output().find("ParseTag(\"abc\") -> 0x00000000"), std::string::npos)
      << host.Output();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: desktop_notice_tests PLUGIN_HOST MODULE DESKTOP_TEST_HOST\n");
    return 2;
  }
  hostPath = argv[1];
  modulePath = argv[2];
  testHostPath = argv[3];
  return RUN_ALL_TESTS();
}
