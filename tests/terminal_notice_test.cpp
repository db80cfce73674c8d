// The terminal notice with hostile host texts, on a real pseudo-terminal: the
// text reaches the screen whole, and nothing in it acts on the terminal.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "notice/notice.h"
#include "notice/visible_text.h"

namespace tovrel {
namespace {

// Shows `text` in a child process whose controlling terminal is a new
// pseudo-terminal, in a locale of `charset`, acknowledges it, and returns
// everything the terminal received.
std::string ShowOnPseudoTerminal(const std::string& text, Charset charset = Charset::kUtf8) {
  termios raw{};
  cfmakeraw(&raw);  // no echo, no line editing: the screen gets what was written
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, &raw, nullptr);
  if (child == 0) {
    // The terminal, even when the test run has a display for other suites.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    ::setenv("LANG", charset == Charset::kUtf8 ? "C.UTF-8" : "C", 1);
    const auto setting = ReadNoticeSetting();
    if (!setting.ok()) ::_exit(2);
    ::_exit(ShowPlatformNotice(*setting, text).ok() ? 0 : 3);
  }
  std::string screen;
  bool acknowledged = false;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 20000) <= 0) break;
    char chunk[65536];
    const auto got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    screen.append(chunk, static_cast<std::size_t>(got));
    if (!acknowledged && screen.find("press Enter") != std::string::npos) {
      acknowledged = ::write(master, "\r", 1) == 1;
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return screen;
}

TEST(TerminalNotice, HostileTextIsShownVisiblyAndWhole) {
  const std::string hostile =
      "\x1b[2J\x1b[H\x1b]0;title\x07 lone\rreturn \x9b"
      "31m caf\xc3\xa9 \xe9\xff \x7f end";
  for (const Charset charset : {Charset::kUtf8, Charset::kEightBit}) {
    SCOPED_TRACE(charset == Charset::kUtf8 ? "UTF-8" : "8-bit");
    const std::string screen = ShowOnPseudoTerminal(hostile, charset);
    OwnedText visible;
    ASSERT_TRUE(AppendVisibleText(visible, hostile, charset).ok());
    EXPECT_NE(screen.find(visible.view()), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\x1b'), std::string::npos);
    EXPECT_EQ(screen.find('\x07'), std::string::npos);
    EXPECT_EQ(screen.find("\x9b"), std::string::npos);
  }
}

TEST(TerminalNotice, AMegabyteOfTextReachesTheScreenWhole) {
  std::string text;
  for (int line = 0; text.size() < (1u << 20); ++line) {
    text += "line " + std::to_string(line) + " of a long host text\n";
  }
  const std::string screen = ShowOnPseudoTerminal(text);
  // The terminal starts raw; the notice turns its output processing on, so
  // that every line starts at the left edge.
  std::string expected;
  for (const char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_NE(screen.find(expected), std::string::npos) << "shown: " << screen.size() << " bytes";
}

}  // namespace
}  // namespace tovrel
