// The terminal notice with hostile host texts, on a real pseudo-terminal: the
// text reaches the screen whole, and nothing in it acts on the terminal.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "child_process.h"
#include "notice/notice.h"
#include "notice_text/visible_text.h"

namespace tovrel {
namespace {

// Shows `text` in a child process whose controlling terminal is a new
// pseudo-terminal, in a locale of `charset`, acknowledges it, and returns
// everything the terminal received.
std::string ShowOnPseudoTerminal(const std::string& text, Charset charset = Charset::kUtf8) {
  tests::ChildProcess child(
      [&] {
        const auto setting = ReadNoticeSetting();
        if (!setting.ok()) return 2;
        return ShowPlatformNotice(*setting, text).ok() ? 0 : 3;
      },
      // The terminal, even when the test run has a display for other suites.
      {{"DISPLAY", std::nullopt},
       {"WAYLAND_DISPLAY", std::nullopt},
       {"LC_ALL", std::nullopt},
       {"LC_CTYPE", std::nullopt},
       {"LANG", charset == Charset::kUtf8 ? "C.UTF-8" : "C"}},
      // No echo, no line editing: the screen gets what was written.
      tests::TerminalMode::kRaw);
  EXPECT_TRUE(child.WaitFor("press Enter")) << child.Output();
  child.Type("\r");
  EXPECT_EQ(child.Finish(), 0) << child.Output();
  return child.Output();
}

TEST(TerminalNotice, HostileTextIsShownVisiblyAndWhole) {
  const std::string hostile =
      "\x1b[2J\x1b[H\x1b]0;title\x07 lone\rreturn \x9b"
      "31m caf\xc3\xa9 \xe9\xff \x7f end";
  struct Case {
    const char* charset_name;
    Charset charset;
    std::string shown;
  };
  const Case cases[] = {
      {"UTF-8", Charset::kUtf8,
       "^[[2J^[[H^[]0;title^G lone^Mreturn \\x9B31m caf\xc3\xa9 \\xE9\\xFF ^? end"},
      {"8-bit", Charset::kEightBit,
       "^[[2J^[[H^[]0;title^G lone^Mreturn \\x9B31m caf\\xC3\\xA9 \\xE9\\xFF ^? end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset_name);
    const std::string screen = ShowOnPseudoTerminal(hostile, c.charset);
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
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
