// Loading and unloading the DLL, and the title its notices bear.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "module_fixture.h"

namespace tovrel::testing {
namespace {

TEST(ModuleLife, LoadNoticeComesOncePerLoadIntoTheProcess) {
  const std::string path = ModuleBeside(kModuleFile);
  NoticeDriver driver;
  HMODULE first = ::LoadLibraryA(path.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(driver.seen.size(), 1u);
  EXPECT_EQ(driver.seen[0].message, "Tovrel's Plug-in loaded");

  HMODULE second = ::LoadLibraryA(path.c_str());
  EXPECT_EQ(second, first);
  EXPECT_EQ(driver.seen.size(), 1u);
  ::FreeLibrary(second);
  ::FreeLibrary(first);
  EXPECT_EQ(::GetModuleHandleA(kModuleFile), nullptr);
  EXPECT_EQ(driver.seen.size(), 1u) << "unloading shows nothing";

  HMODULE again = ::LoadLibraryA(path.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(driver.seen.size(), 2u);
  ::FreeLibrary(again);
}

TEST(ModuleLife, ResultTextStartsEmptyAfterAReload) {
  const std::string path = ModuleBeside(kModuleFile);
  NoticeDriver driver;
  for (int load = 0; load < 2; ++load) {
    host::ModuleLibrary library{path};
    const auto calls = host::ResolveEntryPoints(library);
    // A tag during the command's notice would make it write "test"; without
    // one the command hands back what a fresh module holds: nothing.
    ResultBuffer buffer;
    calls.parse_command("a", "b", 0, buffer.data());
    EXPECT_EQ(buffer.Changed(), 1);
    calls.parse_tag("leave test behind", 0, buffer.data());
  }
}

TEST(ModuleLife, LoadFailsWhenTheLoadNoticeCannotBeShown) {
  const std::string path = ModuleBeside(kModuleFile);
  NoticeDriver driver;
  {
    DialogCreationRefused refused;
    EXPECT_EQ(::LoadLibraryA(path.c_str()), nullptr);
  }
  EXPECT_TRUE(driver.seen.empty());
  EXPECT_EQ(::GetModuleHandleA(kModuleFile), nullptr);
  HMODULE loaded = ::LoadLibraryA(path.c_str());
  EXPECT_NE(loaded, nullptr);
  EXPECT_EQ(driver.seen.size(), 1u);
  ::FreeLibrary(loaded);
}

TEST(ModuleLife, ACallWhoseNoticeCannotBeShownAnswersZeroAndWritesNothing) {
  NoticeDriver driver;
  host::ModuleLibrary library{ModuleBeside(kModuleFile)};
  const auto calls = host::ResolveEntryPoints(library);
  ResultBuffer buffer;
  {
    DialogCreationRefused refused;
    EXPECT_EQ(calls.parse_tag("x", 0, buffer.data()), 0);
    EXPECT_EQ(calls.initialize(1, 0, 0), 0);
  }
  EXPECT_EQ(buffer.Changed(), 0);
  EXPECT_EQ(calls.parse_tag("x", 0, buffer.data()), 1);
  EXPECT_EQ(buffer.Text(), "test");
}

// The calling process in a window station that nobody sees (as a service's
// is) for the life of this object.
class InvisibleWindowStation {
 public:
  InvisibleWindowStation()
      : visible_(::GetProcessWindowStation()),
        invisible_(::CreateWindowStationW(L"TovrelInvisible", 0, WINSTA_ALL_ACCESS, nullptr)) {
    USEROBJECTFLAGS flags{};
    invisible_for_sure_ =
        invisible_ != nullptr &&
        ::GetUserObjectInformationW(invisible_, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
        (flags.dwFlags & WSF_VISIBLE) == 0 && ::SetProcessWindowStation(invisible_);
  }
  ~InvisibleWindowStation() {
    ::SetProcessWindowStation(visible_);
    if (invisible_ != nullptr) ::CloseWindowStation(invisible_);
  }
  InvisibleWindowStation(const InvisibleWindowStation&) = delete;
  InvisibleWindowStation& operator=(const InvisibleWindowStation&) = delete;
  bool entered() const { return invisible_for_sure_; }

 private:
  HWINSTA visible_;
  HWINSTA invisible_;
  bool invisible_for_sure_ = false;
};

// A process whose windows nobody can see shows no notice: its load fails at
// once instead of waiting for ever, and a call answers 0.
TEST(ModuleLife, NoNoticeWhereNobodyCanSeeIt) {
  const std::string path = ModuleBeside(kModuleFile);
  NoticeDriver driver;
  {
    const InvisibleWindowStation invisible;
    ASSERT_TRUE(invisible.entered());
    EXPECT_EQ(::LoadLibraryA(path.c_str()), nullptr);
  }
  EXPECT_TRUE(driver.seen.empty());
  EXPECT_EQ(::GetModuleHandleA(kModuleFile), nullptr);

  host::ModuleLibrary library{path};
  ASSERT_EQ(driver.seen.size(), 1u);
  const auto calls = host::ResolveEntryPoints(library);
  ResultBuffer buffer;
  {
    const InvisibleWindowStation invisible;
    ASSERT_TRUE(invisible.entered());
    EXPECT_EQ(calls.parse_tag("x", 0, buffer.data()), 0);
  }
  EXPECT_EQ(buffer.Changed(), 0);
  EXPECT_EQ(driver.seen.size(), 1u);
}

// Runs plugin-host under another program file name and returns its output.
std::string RunHostNamed(const std::string& file_name) {
  char directory[MAX_PATH];
  ::GetTempPathA(MAX_PATH, directory);
  const std::string copy = std::string(directory) + file_name;
  if (!::CopyFileA(ModuleBeside("plugin-host.exe").c_str(), copy.c_str(), FALSE)) return {};
  const std::string output = RunCapturingOutput(
      copy, "\"" + copy + "\" --auto-ack 20 \"" + ModuleBeside(kModuleFile) + "\" init 1");
  ::DeleteFileA(copy.c_str());
  return output;
}

TEST(ModuleLife, TitleComesFromTheHostsProgramFileName) {
  const struct {
    const char* file_name;
    const char* title;
  } cases[] = {
      {"HostApp.exe", "Hostapp"},
      {"MY.HOST.EXE", "My"},
      // Outside ASCII, in the ANSI code page: the path comes in it already.
      // (plugin-host prints such bytes as escapes.)
      {"\xC9"
       "diteur.exe",
       "\\xC9diteur"},
      {"\xC4rger.exe", "\\xC4rger"},
      {"A\xC9"
       "B.EXE",
       "A\\xE9b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    const std::string output = RunHostNamed(c.file_name);
    EXPECT_NE(output.find("notice \"" + std::string(c.title) + "\": \"Tovrel's Plug-in loaded\""),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Initialize(1) -> 0x00000001"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace tovrel::testing
