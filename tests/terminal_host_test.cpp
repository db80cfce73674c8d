// The built shared object in the reference host, with a pseudo-terminal as
// the user's terminal: every notice is read off the screen and acknowledged
// by typing Enter.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

using tovrel::tests::Attachment;
using tovrel::tests::ChildProcess;
using tovrel::tests::Environment;

std::string hostPath;
std::string modulePath;
std::string loadCyclesPath;
std::string testHostPath;

// A program on a pseudo-terminal of its own, as the user's terminal.
ChildProcess OnTerminal(std::vector<std::string> args, const Environment& environment = {}) {
  return ChildProcess(std::move(args), Attachment::kTerminal, environment);
}

constexpr const char* kPrompt = "[ OK ] press Enter";

// Acknowledges the program's notices `first` to `last` (counted from its
// start) with `enter`, each once it is up; false when one does not come.
bool AcknowledgeNotices(ChildProcess& terminal, int first, int last, const char* enter = "\r") {
  for (int notice = first; notice <= last; ++notice) {
    if (!terminal.WaitFor(kPrompt, notice)) return false;
    terminal.Type(enter);
  }
  return true;
}

TEST(TerminalHost, LoadNoticeThenTagNoticeThenTheResult) {
  ChildProcess terminal = OnTerminal({hostPath, modulePath, "tag", "abc"});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor(kPrompt, 1)) << terminal.Output();
  EXPECT_NE(terminal.Output().find("[ plugin-host ]"), std::string::npos) << terminal.Output();
  EXPECT_NE(terminal.Output().find("Tovrel's Plug-in loaded"), std::string::npos);
  EXPECT_EQ(terminal.Output().find("Parse Tag Event"), std::string::npos)
      << "the call must wait for the load notice";
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitFor(kPrompt, 2)) << terminal.Output();
  EXPECT_NE(terminal.Output().find("Parse Tag Event. Tag: abc"), std::string::npos);
  EXPECT_EQ(terminal.Output().find("ParseTag(\"abc\")"), std::string::npos)
      << "the call must wait for its notice";
  terminal.Type("\r");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_NE(terminal.Output().find("ParseTag(\"abc\") -> 0x00000001 result \"test\\0\" (5 bytes "
                                   "changed)"),
            std::string::npos)
      << terminal.Output();
}

TEST(TerminalHost, TourShowsEveryEntryPointsNotice) {
  ChildProcess terminal = OnTerminal({hostPath, modulePath});
  ASSERT_TRUE(terminal.Started());
  const char* notices[] = {"Tovrel's Plug-in loaded",
                           "Initialize Event, version: 1",
                           "Parse Tag Event. Tag: greeting",
                           "Parse Command Event. Command: say hello",
                           "ReceiveNotify Event. Text: the host is closing",
                           "UnInitialize"};
  int shown = 0;
  for (const char* notice : notices) {
    ASSERT_TRUE(terminal.WaitFor(kPrompt, ++shown)) << terminal.Output();
    EXPECT_NE(terminal.Output().find(notice), std::string::npos) << notice;
    terminal.Type("\n");
  }
  EXPECT_EQ(terminal.Finish(), 0);
  for (const char* line :
       {"Initialize(1) -> 0x00000001",
        "ParseCommand(\"say\", \" hello\") -> 0x00000001 result "
        "\"\\0\" (1 bytes changed)",
        "ReceiveNotify(\"the host is closing\") -> 0x00000000", "Uninitialize()"}) {
    EXPECT_NE(terminal.Output().find(line), std::string::npos) << line << "\n" << terminal.Output();
  }
}

TEST(TerminalHost, HostileTextCannotDriveTheTerminal) {
  ChildProcess terminal =
      OnTerminal({hostPath, modulePath, "notify", "\x1b[2J\x1b]0;owned\x07\rX"});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(AcknowledgeNotices(terminal, 1, 2, "\n")) << terminal.Output();
  terminal.Finish();
  EXPECT_NE(terminal.Output().find("Text: ^[[2J^[]0;owned^G^MX"), std::string::npos)
      << terminal.Output();
  EXPECT_EQ(terminal.Output().find("\x1b[2J"), std::string::npos);
}

// Bytes from 0x80 up reach the terminal as they are only where the host's
// locale says it decodes UTF-8. On an 8-bit terminal 0x9B, 0x9D and 0x9C are
// CSI, OSC and ST: "\xC3\x9D0;pwned\xC3\x9C" would retitle it. The C1
// control U+009B is a control on a UTF-8 terminal too.
TEST(TerminalHost, BytesFrom0x80UpAreShownAsTheLocaleLetsTheTerminalReadThem) {
  const std::string tag =
      "\xc3\x9b\xc3\x9d"
      "0;pwned\xc3\x9c \xc2\x9b";
  struct Case {
    Environment locale;
    std::string shown;
    bool ascii_only;  // an 8-bit terminal gets no byte from 0x80 up
  };
  const std::string visible = "\\xC3\\x9B\\xC3\\x9D0;pwned\\xC3\\x9C \\xC2\\x9B";
  const std::string characters =
      "\xc3\x9b\xc3\x9d"
      "0;pwned\xc3\x9c \\xC2\\x9B";
  const Case cases[] = {
      {{{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", "C"}}, visible, true},
      {{{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", std::nullopt}},
       visible,
       true},
      {{{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", "C.UTF-8"}},
       characters,
       false},
      {{{"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}, {"LANG", "C.UTF-8"}}, visible, true},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "C.utf8"}, {"LANG", "C"}}, characters, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.locale));
    ChildProcess terminal = OnTerminal({hostPath, modulePath, "tag", tag}, c.locale);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(AcknowledgeNotices(terminal, 1, 2)) << terminal.Output();
    EXPECT_EQ(terminal.Finish(), 0);
    const std::string& screen = terminal.Output();
    const auto notice = screen.find("Parse Tag Event. Tag: ");
    ASSERT_NE(notice, std::string::npos) << screen;
    const std::string received = screen.substr(notice, screen.find(kPrompt, notice) - notice);
    EXPECT_EQ(received, "Parse Tag Event. Tag: " + c.shown + "\r\n");
    if (c.ascii_only) {
      EXPECT_TRUE(std::none_of(received.begin(), received.end(), [](char byte) {
        return static_cast<unsigned char>(byte) >= 0x80;
      })) << received;
    }
  }
}

// A host whose program file was replaced while it ran (a package upgrade)
// keeps its title: the kernel's "(deleted)" mark is not part of it.
TEST(TerminalHost, AReplacedProgramFileKeepsItsTitle) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("tovrel-replaced-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::filesystem::path program = directory / "Viewer";
  std::filesystem::copy_file(testHostPath, program,
                             std::filesystem::copy_options::overwrite_existing);
  ChildProcess terminal = OnTerminal({program.string(), modulePath, "--load-after-line"});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor("waiting for a line")) << terminal.Output();
  // Replaced as a package manager replaces it: a new file renamed over it.
  const std::filesystem::path upgrade = directory / "Viewer.new";
  std::filesystem::copy_file(testHostPath, upgrade);
  std::filesystem::rename(upgrade, program);
  terminal.Type("\r");
  ASSERT_TRUE(AcknowledgeNotices(terminal, 1, 2)) << terminal.Output();
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_NE(terminal.Output().find("[ Viewer ]"), std::string::npos) << terminal.Output();
  EXPECT_EQ(terminal.Output().find("deleted"), std::string::npos) << terminal.Output();
  EXPECT_NE(terminal.Output().find("ParseTag(after) -> 1"), std::string::npos) << terminal.Output();
  std::filesystem::remove_all(directory);
}

// Ctrl+D (the end of input) at a notice is no acknowledgement: the load
// fails, and the module then answers every call with 0.
TEST(TerminalHost, EndOfInputIsNoAcknowledgement) {
  ChildProcess terminal = OnTerminal({hostPath, modulePath, "init", "5"});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor(kPrompt, 1));
  terminal.Type("\x04");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_NE(terminal.Output().find("the load notice could not be shown"), std::string::npos)
      << terminal.Output();
  EXPECT_NE(terminal.Output().find("Initialize(5) -> 0x00000000"), std::string::npos)
      << terminal.Output();
}

// A host that keeps its terminal as a full-screen program does (keys one by
// one with VMIN=0, no echo, no output processing): the notice still waits
// for Enter, starts its lines at the left edge, and leaves the host's
// settings as they were.
TEST(TerminalHost, ARawTerminalStillWaitsForEnterAndGetsItsModeBack) {
  ChildProcess terminal = OnTerminal({testHostPath, modulePath, "--raw"});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor(kPrompt, 1)) << terminal.Output();
  EXPECT_EQ(terminal.CountAfter(kPrompt, std::chrono::milliseconds(300)), 1)
      << "the load notice went by unacknowledged";
  EXPECT_NE(terminal.Output().find("\r\nTovrel's Plug-in loaded\r\n[ OK ]"), std::string::npos)
      << terminal.Output();
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitFor(kPrompt, 2)) << terminal.Output();
  EXPECT_EQ(terminal.CountAfter("ParseTag(raw)", std::chrono::milliseconds(300)), 0)
      << "ParseTag was answered with no Enter pressed";
  terminal.Type("\r");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_NE(terminal.Output().find("ParseTag(raw) -> 1 \"test\""), std::string::npos)
      << terminal.Output();
  EXPECT_NE(terminal.Output().find("terminal settings kept"), std::string::npos)
      << terminal.Output();
}

// A notice takes only an Enter typed while it is up: not one typed before
// it came, nor the one that answers another thread's notice, whose call
// waits until that notice is answered.
TEST(TerminalHost, EachNoticeTakesAnEnterOfItsOwn) {
  struct Case {
    const char* what;
    std::vector<std::string> host;
    const char* at_load;  // typed at the load notice
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"Enter typed ahead",
       {hostPath, modulePath, "tag", "a", "tag", "b"},
       "\r\r\r",  // one for the load notice, two typed ahead
       {"ParseTag(\"a\") -> 0x00000001", "ParseTag(\"b\") -> 0x00000001"}},
      {"notices of two threads at once",
       {testHostPath, modulePath, "--two-threads"},
       "\r",
       {"ParseTag(first) -> 1", "ParseTag(second) -> 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess terminal = OnTerminal(c.host);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitFor(kPrompt, 1)) << terminal.Output();
    terminal.Type(c.at_load);
    ASSERT_TRUE(terminal.WaitFor(kPrompt, 2)) << terminal.Output();
    EXPECT_EQ(terminal.CountAfter(kPrompt, std::chrono::milliseconds(300)), 2) << terminal.Output();
    ASSERT_TRUE(AcknowledgeNotices(terminal, 2, 3)) << terminal.Output();
    EXPECT_EQ(terminal.Finish(), 0);
    for (const std::string& answer : c.answers) {
      EXPECT_NE(terminal.Output().find(answer), std::string::npos) << terminal.Output();
    }
  }
}

// A host in a background process group cannot show a notice on the
// terminal: it is neither stopped nor does it take the answer as given.
TEST(TerminalHost, ABackgroundHostIsNotStoppedAndShowsNoNotice) {
  for (const bool ignoring : {false, true}) {
    SCOPED_TRACE(ignoring ? "SIGTTIN ignored" : "SIGTTIN at its default");
    std::vector<std::string> args{testHostPath, modulePath, "--background"};
    if (ignoring) args.emplace_back("--ignore-sigttin");
    ChildProcess terminal = OnTerminal(args);
    ASSERT_TRUE(terminal.Started());
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Output();
    EXPECT_EQ(terminal.Output().find(kPrompt), std::string::npos) << terminal.Output();
    EXPECT_NE(terminal.Output().find("the load notice could not be shown"), std::string::npos)
        << terminal.Output();
    EXPECT_NE(terminal.Output().find("ParseTag(background) -> 0"), std::string::npos)
        << terminal.Output();
    EXPECT_NE(terminal.Output().find("the background host ended with 0"), std::string::npos)
        << terminal.Output();
  }
}

struct Finished {
  int status;
  std::string output;  // standard output and standard error together
};

// Runs a program in a session of its own, with no controlling terminal.
Finished RunWithoutTerminal(std::vector<std::string> args) {
  ChildProcess program(std::move(args), Attachment::kNoTerminal);
  const int status = program.Finish();
  return {status, program.Output()};
}

// Without a controlling terminal no notice can be shown: the module says so
// once and answers every call with 0, writing nothing.
TEST(TerminalHost, NoTerminalLeavesTheModuleInert) {
  const Finished run = RunWithoutTerminal({hostPath, modulePath, "tag", "x", "init", "3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("the load notice could not be shown"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ParseTag(\"x\") -> 0x00000000 result \"\" (0 bytes changed)"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Initialize(3) -> 0x00000000"), std::string::npos) << run.output;
}

TEST(TerminalHost, CommandLineErrorsAndLoadFailures) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: plugin-host"},
      {{}, 2, "no module given"},
      {{modulePath, "tag"}, 2, "missing a text after tag"},
      {{modulePath, "init", "x"}, 2, "init needs a 32-bit integer"},
      {{modulePath, "dance"}, 2, "unknown call 'dance'"},
      {{"--auto-ack", "10", modulePath}, 2, "need the Windows host"},
      {{modulePath, "tag", "a", "{", "tag", "b", "}"}, 2, "need the Windows host"},
      {{"/nonexistent/module.so"}, 1, "cannot load /nonexistent/module.so: "},
      {{"libm.so.6"}, 1, "the module does not export Initialize"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{hostPath};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Finished run = RunWithoutTerminal(args);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

// Each load shows its notice again, and the heap comes back to where it was.
TEST(TerminalHost, ManyLoadCyclesShowEveryNoticeAndKeepNothing) {
  constexpr int kCycles = 200;
  ChildProcess terminal = OnTerminal({loadCyclesPath, modulePath, std::to_string(kCycles)});
  ASSERT_TRUE(terminal.Started());
  for (int prompt = 1; prompt <= 2 * kCycles; ++prompt) {
    ASSERT_TRUE(terminal.WaitFor(kPrompt, prompt)) << "prompt " << prompt;
    terminal.Type("\n");
  }
  EXPECT_EQ(terminal.Finish(), 0);
  const auto& screen = terminal.Output();
  std::size_t first = 0;
  std::size_t halfway = 0;
  std::size_t last = 0;
  const auto at = screen.find("heap in use after cycle 1: ");
  ASSERT_NE(at, std::string::npos) << screen.substr(screen.size() - 500);
  ASSERT_EQ(std::sscanf(screen.c_str() + at,
                        "heap in use after cycle 1: %zu bytes, after cycle %*d: %zu, after cycle "
                        "%*d: %zu",
                        &first, &halfway, &last),
            3);
  RecordProperty("heap_after_first_cycle", std::to_string(first));
  RecordProperty("heap_halfway", std::to_string(halfway));
  RecordProperty("heap_after_last_cycle", std::to_string(last));
  // The C library settles its own caches over the first cycles; after that
  // any growth would be the module's.
  EXPECT_LE(last, halfway) << "the heap grew across load cycles";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: terminal_host_tests PLUGIN_HOST MODULE LOAD_CYCLES TERMINAL_TEST_HOST\n");
    return 2;
  }
  hostPath = argv[1];
  modulePath = argv[2];
  loadCyclesPath = argv[3];
  testHostPath = argv[4];
  // The terminal is what these tests are about: no desktop session, even
  // when the test run has a display for other suites.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  return RUN_ALL_TESTS();
}
