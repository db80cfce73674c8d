/*
 * Drives Plugin's entry points against FakeNotices and checks three things for each call: the one
 * notice text it shows, its fixed answer, and the bytes it leaves in the host's result buffer and
 * in the plugin's stored result text. FakeNotices::During runs a nested call while the outer
 * notice is up, which shows how an inner ParseTag changes what an outer ParseCommand writes.
 * FailAt makes a chosen notice fail, which shows that the call ends at that notice. RunEntryPoint
 * turns each Result<bool> into the 1 or 0 a host receives, and the module-life functions decide
 * whether it runs the call at all.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <string>

#include "fake_notices.h"
#include "module/module_life.h"
#include "module/plugin.h"
#include "module_values.h"
#include "result_buffer.h"

namespace tovrel {
namespace {

using testing::Answer;
using testing::FakeNotices;
using testing::kFailed;
using testing::ResultBuffer;
using testing::ResultTextOf;

// Each TEST_F gets a new Plugin and FakeNotices.
class PluginTest : public ::testing::Test {
 protected:
  Plugin plugin;
  FakeNotices notices;
};

// `call` returns the Answer value; `expected` is the single notice text; `answer` is 1, 0 or
// kFailed.
struct NoticeCase {
  const char* what;
  std::function<int(Plugin&, Notices&)> call;
  std::string expected;
  int answer;
};

// The plugin is shared across the cases, and the 8-byte buffer is large enough for "test" and its
// zero byte.
TEST_F(PluginTest, EachCallShowsExactlyOneNoticeWithTheHostsBytes) {
  const std::string long_text(100'000, 'x');
  // Bytes above 0x7F, "&", tab and CR LF must reach the notice unchanged.
  const std::string high_bytes = "\x80\xff\xe9 & \t\r\n";
  char buffer[8];
  const NoticeCase cases[] = {
      {"init 0", [](Plugin& p, Notices& n) { return Answer(p.Initialize(n, 0)); },
       "Initialize Event, version: 0", 1},
      {"init -1", [](Plugin& p, Notices& n) { return Answer(p.Initialize(n, -1)); },
       "Initialize Event, version: -1", 1},
      {"init min", [](Plugin& p, Notices& n) { return Answer(p.Initialize(n, INT32_MIN)); },
       "Initialize Event, version: -2147483648", 1},
      {"init max", [](Plugin& p, Notices& n) { return Answer(p.Initialize(n, INT32_MAX)); },
       "Initialize Event, version: 2147483647", 1},
      {"uninit", [](Plugin& p, Notices& n) { return Answer(p.Uninitialize(n)); }, "UnInitialize",
       0},
      {"command ab cd",
       [&](Plugin& p, Notices& n) { return Answer(p.ParseCommand(n, "ab", "cd", buffer)); },
       "Parse Command Event. Command: abcd", 1},
      {"command ab null",
       [&](Plugin& p, Notices& n) { return Answer(p.ParseCommand(n, "ab", nullptr, buffer)); },
       "Parse Command Event. Command: ab", 1},
      {"command null cd",
       [&](Plugin& p, Notices& n) { return Answer(p.ParseCommand(n, nullptr, "cd", buffer)); },
       "Parse Command Event. Command: cd", 1},
      {"command null null",
       [&](Plugin& p, Notices& n) { return Answer(p.ParseCommand(n, nullptr, nullptr, buffer)); },
       "Parse Command Event. Command: ", 1},
      {"tag abc", [&](Plugin& p, Notices& n) { return Answer(p.ParseTag(n, "abc", buffer)); },
       "Parse Tag Event. Tag: abc", 1},
      {"tag null", [&](Plugin& p, Notices& n) { return Answer(p.ParseTag(n, nullptr, buffer)); },
       "Parse Tag Event. Tag: ", 1},
      {"tag empty", [&](Plugin& p, Notices& n) { return Answer(p.ParseTag(n, "", buffer)); },
       "Parse Tag Event. Tag: ", 1},
      {"tag long",
       [&](Plugin& p, Notices& n) { return Answer(p.ParseTag(n, long_text.c_str(), buffer)); },
       "Parse Tag Event. Tag: " + long_text, 1},
      {"notify high bytes",
       [&](Plugin& p, Notices& n) { return Answer(p.ReceiveNotify(n, high_bytes.c_str())); },
       "ReceiveNotify Event. Text: " + high_bytes, 0},
      {"notify null", [](Plugin& p, Notices& n) { return Answer(p.ReceiveNotify(n, nullptr)); },
       "ReceiveNotify Event. Text: ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes new notices for each case, so `shown` holds only this call's notice.
    FakeNotices fresh;
    EXPECT_EQ(c.call(plugin, fresh), c.answer);
    ASSERT_EQ(fresh.shown.size(), 1u);
    EXPECT_EQ(fresh.shown[0], c.expected);
  }
}

TEST_F(PluginTest, TheBoundaryAnswersTheConstantsAsFull32BitValues) {
  ResultBuffer buffer;
  EXPECT_EQ(RunEntryPoint([&] { return plugin.Initialize(notices, 7); }), 1);
  EXPECT_EQ(RunEntryPoint([&] { return plugin.ParseCommand(notices, "a", "b", buffer.data()); }),
            1);
  EXPECT_EQ(RunEntryPoint([&] { return plugin.ParseTag(notices, "a", buffer.data()); }), 1);
  EXPECT_EQ(RunEntryPoint([&] { return plugin.ReceiveNotify(notices, "a"); }), 0);
}

// Changed() of 5 is the four bytes of "test" plus the zero byte, and nothing past them.
TEST_F(PluginTest, ParseTagWritesExactlyTestAndAZeroByte) {
  ResultBuffer buffer;
  ASSERT_NE(Answer(plugin.ParseTag(notices, "x", buffer.data())), kFailed);
  EXPECT_EQ(buffer.Text(), "test");
  EXPECT_EQ(buffer.Changed(), 5);
  EXPECT_EQ(ResultTextOf(plugin), "test");
}

// The tag set the stored text to "test"; a command with no tag during its notice writes only a
// zero byte and empties the stored text.
TEST_F(PluginTest, UninterruptedParseCommandWritesOneZeroByteEvenAfterATag) {
  ResultBuffer tag_buffer;
  ASSERT_NE(Answer(plugin.ParseTag(notices, "x", tag_buffer.data())), kFailed);
  ResultBuffer buffer;
  ASSERT_NE(Answer(plugin.ParseCommand(notices, "a", "b", buffer.data())), kFailed);
  EXPECT_EQ(buffer.bytes[0], '\0');
  EXPECT_EQ(buffer.Changed(), 1);
  EXPECT_EQ(ResultTextOf(plugin), "");
}

// Only ParseTag and ParseCommand change the stored text; a second ClearResultText changes nothing.
TEST_F(PluginTest, CallsWithoutResultTextLeaveItAlone) {
  ResultBuffer buffer;
  ASSERT_NE(Answer(plugin.ParseTag(notices, "x", buffer.data())), kFailed);
  ASSERT_NE(Answer(plugin.Initialize(notices, 1)), kFailed);
  ASSERT_NE(Answer(plugin.ReceiveNotify(notices, "n")), kFailed);
  ASSERT_NE(Answer(plugin.Uninitialize(notices)), kFailed);
  EXPECT_EQ(ResultTextOf(plugin), "test");
  plugin.ClearResultText();
  EXPECT_EQ(ResultTextOf(plugin), "");
  plugin.ClearResultText();
  EXPECT_EQ(ResultTextOf(plugin), "");
}

// With no buffer, both calls still answer 1 and each shows its notice.
TEST_F(PluginTest, NullResultBufferIsNotWritten) {
  EXPECT_EQ(Answer(plugin.ParseTag(notices, "x", nullptr)), 1);
  EXPECT_EQ(Answer(plugin.ParseCommand(notices, "a", "b", nullptr)), 1);
  EXPECT_EQ(notices.shown.size(), 2u);
}

// The inner ParseTag runs while the command's notice is up and stores "test"; the command finishes
// after it and writes that stored "test" (5 bytes) instead of a lone zero byte.
TEST_F(PluginTest, TagDuringCommandNoticeMakesTheCommandWriteTest) {
  ResultBuffer outer;
  ResultBuffer inner;
  notices.During([&] { EXPECT_EQ(Answer(plugin.ParseTag(notices, "inner", inner.data())), 1); });
  EXPECT_EQ(Answer(plugin.ParseCommand(notices, "outer", "", outer.data())), 1);
  EXPECT_EQ(notices.shown, (std::vector<std::string>{"Parse Command Event. Command: outer",
                                                     "Parse Tag Event. Tag: inner"}));
  EXPECT_EQ(inner.Text(), "test");
  EXPECT_EQ(outer.Text(), "test");
  EXPECT_EQ(outer.Changed(), 5);
}

// The inner command writes just its zero byte; the outer tag still writes "test" once its notice
// closes.
TEST_F(PluginTest, CommandDuringTagNoticeLeavesTheTagResult) {
  ResultBuffer outer;
  ResultBuffer inner;
  notices.During(
      [&] { EXPECT_EQ(Answer(plugin.ParseCommand(notices, "inner", "", inner.data())), 1); });
  EXPECT_EQ(Answer(plugin.ParseTag(notices, "outer", outer.data())), 1);
  EXPECT_EQ(inner.Changed(), 1);
  EXPECT_EQ(inner.bytes[0], '\0');
  EXPECT_EQ(outer.Text(), "test");
  EXPECT_EQ(outer.Changed(), 5);
}

// ReceiveNotify answers 0 and leaves the "test" stored by the tag.
TEST_F(PluginTest, ReceiveNotifyWritesNothingWhateverRanBefore) {
  ResultBuffer buffer;
  ASSERT_NE(Answer(plugin.ParseTag(notices, "x", buffer.data())), kFailed);
  EXPECT_EQ(Answer(plugin.ReceiveNotify(notices, "n")), 0);
  EXPECT_EQ(ResultTextOf(plugin), "test");
}

// A notice that cannot be shown ends the call there: no result is written,
// ResultText keeps what it had at that moment, and the boundary answers 0.
TEST_F(PluginTest, NoticeFailureEndsEachCallAtItsNotice) {
  struct FailureCase {
    const char* what;
    std::function<Result<bool>(Plugin&, Notices&, char*)> call;
    const char* result_text;  // what ResultText gives afterwards
  };
  const FailureCase cases[] = {
      {"init", [](Plugin& p, Notices& n, char*) { return p.Initialize(n, 3); }, "test"},
      {"uninit",
       [](Plugin& p, Notices& n, char*) -> Result<bool> {
         // Uninitialize returns a Status, so it is adapted to Result<bool> here.
         if (auto shown = p.Uninitialize(n); !shown.ok()) return shown;
         return true;
       },
       "test"},
      {"command", [](Plugin& p, Notices& n, char* b) { return p.ParseCommand(n, "a", "b", b); },
       ""},
      {"tag", [](Plugin& p, Notices& n, char* b) { return p.ParseTag(n, "a", b); }, ""},
      {"notify", [](Plugin& p, Notices& n, char*) { return p.ReceiveNotify(n, "a"); }, "test"},
  };
  // A working ParseTag first stores "test" in a new plugin. The expected texts show that command
  // and tag have already emptied it before their failing notice, while the other calls leave it as
  // it is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Plugin fresh;
    FakeNotices working;
    ResultBuffer before;
    ASSERT_EQ(Answer(fresh.ParseTag(working, "x", before.data())), 1);

    FakeNotices failing;
    failing.FailAt(0);
    ResultBuffer buffer;
    EXPECT_EQ(Answer(c.call(fresh, failing, buffer.data())), kFailed);
    // The same failed call seen through the boundary answers 0, and the buffer is still untouched
    // after both runs.
    EXPECT_EQ(RunEntryPoint([&] { return c.call(fresh, failing, buffer.data()); }), 0);
    EXPECT_EQ(buffer.Changed(), 0);
    EXPECT_EQ(ResultTextOf(fresh), c.result_text);
  }
}

// With FailAt(1) the outer command's notice shows and the inner tag's notice fails. The inner call
// answers 0 and writes nothing, so the outer command writes only its own zero byte.
TEST_F(PluginTest, FailedInnerNoticeLeavesTheOuterCallWhole) {
  ResultBuffer outer;
  ResultBuffer inner;
  notices.FailAt(1);
  notices.During([&] {
    EXPECT_EQ(RunEntryPoint([&] { return plugin.ParseTag(notices, "in", inner.data()); }), 0);
  });
  EXPECT_EQ(Answer(plugin.ParseCommand(notices, "out", "", outer.data())), 1);
  EXPECT_EQ(inner.Changed(), 0);
  EXPECT_EQ(outer.Changed(), 1);
}

TEST(EntryPointBoundary, AnswersZeroForAFailedCall) {
  EXPECT_EQ(RunEntryPoint([]() -> Result<bool> { return OutOfMemory(); }), 0);
  EXPECT_EQ(RunEntryPoint([]() -> Result<bool> { return Status::Failed("x"); }), 0);
  EXPECT_EQ(RunEntryPoint([]() -> Result<bool> { return false; }), 0);
  EXPECT_EQ(RunEntryPoint([]() -> Result<bool> { return true; }), 1);
}

// ModulePlugin is the module-wide plugin; the earlier ParseTag stores "test" so the test can show
// that a failed load notice empties it.
TEST(ModuleLife, FailedLoadNoticeLeavesTheModuleInertUntilTheNextAttach) {
  FakeNotices failing;
  failing.FailAt(0);
  FakeNotices working;
  ResultBuffer buffer;
  ASSERT_EQ(Answer(ModulePlugin().ParseTag(working, "x", buffer.data())), 1);

  EXPECT_FALSE(OnModuleLoad(failing).ok());
  EXPECT_TRUE(ModuleIsInert());
  EXPECT_EQ(ResultTextOf(ModulePlugin()), "");
  bool ran = false;
  // While the module is inert, RunEntryPoint answers 0 without calling the function, so `ran`
  // stays false.
  EXPECT_EQ(RunEntryPoint([&]() -> Result<bool> { return ran = true; }), 0);
  EXPECT_FALSE(ran);
  OnModuleUnload();

  // After an unload, a load whose notice shows clears the inert state, and calls run again.
  EXPECT_TRUE(OnModuleLoad(working).ok());
  EXPECT_FALSE(ModuleIsInert());
  EXPECT_EQ(working.shown.back(), "Tovrel's Plug-in loaded");
  EXPECT_EQ(RunEntryPoint([&]() -> Result<bool> { return ran = true; }), 1);
}

}  // namespace
}  // namespace tovrel
