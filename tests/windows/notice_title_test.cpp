// The notice's title in hosts whose program files are named in any script,
// under the host's code page (1252, 932 or UTF-8): this test program copied
// under each name, run, and its notice's title read back as characters.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "module_library.h"
#include "notice_driver.h"
#include "notice_probe_win32.h"

namespace tovrel::testing {
namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
  return length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::wstring WideWindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A notice of this process, its title read as characters: the title the
// parent test expects (TOVREL_EXPECT_TITLE, between brackets), else this
// test program's own. The module is the one beside the program, or the one
// TOVREL_MODULE names.
TEST(NoticeTitleTest, ShowsTheProgramFileName) {
  if (const char* code_page = std::getenv("TOVREL_EXPECT_CODE_PAGE")) {
    ASSERT_EQ(::GetACP(), static_cast<UINT>(std::atoi(code_page)));
  }
  std::wstring expected = Environment(L"TOVREL_EXPECT_TITLE");
  if (expected.size() >= 2) {
    expected = expected.substr(1, expected.size() - 2);
  } else {
    expected = ::GetACP() == CP_UTF8 ? L"tovrel_windows_tests_utf8" : L"tovrel_windows_tests";
  }
  const char* module = std::getenv("TOVREL_MODULE");
  std::optional<host::ModuleLibrary> library;
  std::wstring title;
  {
    NoticeDriver driver([&](const SeenNotice& notice, int) {
      title = WideWindowText(notice.window);
      host::PressOk(notice.window);
      return true;
    });
    library.emplace(module != nullptr ? std::string(module) : ModuleBeside("tovrel_plugin.dll"));
    host::ResolveEntryPoints(*library).receive_notify(0, "title", 0, 0);
    ASSERT_EQ(driver.seen.size(), 2u) << "the load notice and one more";
  }
  EXPECT_EQ(Utf8(title), Utf8(expected));
}

std::wstring ThisProgram() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// Program files named in Japanese and in accented Latin, as users of such
// systems name them; the second byte of "ソ", "表" and "能" under code page
// 932 is that of "\". The titles are what the rule gives for the names as
// characters, whatever the host's code page; and names of single-byte
// characters.
TEST(NoticeTitleTest, FollowsProgramNamesInAnyScript) {
  const struct {
    const wchar_t* file_name;
    const wchar_t* title;
  } cases[] = {
      {L"アプリ.exe", L"アプリ"}, {L"ソフト.exe", L"ソフト"},   {L"表示ツール.exe", L"表示ツール"},
      {L"能力.exe", L"能力"},     {L"Éditeur.exe", L"Éditeur"}, {L"Ärger.exe", L"Ärger"},
      {L"ÉDITÉ.EXE", L"Édité"},   {L"HostApp.exe", L"Hostapp"}, {L"MY.HOST.EXE", L"My"},
      {L"XYÉZ.exe", L"Xyéz"},     {L".hidden.exe", L""},
  };
  const std::wstring program = ThisProgram();
  const std::wstring directory = program.substr(0, program.rfind(L'\\') + 1);
  const std::wstring module = directory + L"tovrel_plugin.dll";
  ::SetEnvironmentVariableW(L"TOVREL_MODULE", module.c_str());
  for (const auto& c : cases) {
    const std::wstring copy = directory + c.file_name;
    SCOPED_TRACE(Utf8(copy));
    ASSERT_TRUE(::CopyFileW(program.c_str(), copy.c_str(), FALSE));
    ::SetEnvironmentVariableW(L"TOVREL_EXPECT_TITLE",
                              (L"[" + std::wstring(c.title) + L"]").c_str());
    const std::string output = RunCapturingOutput(
        copy, L"\"" + copy + L"\" --gtest_filter=NoticeTitleTest.ShowsTheProgramFileName");
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    ::DeleteFileW(copy.c_str());
  }
  ::SetEnvironmentVariableW(L"TOVREL_EXPECT_TITLE", nullptr);
  ::SetEnvironmentVariableW(L"TOVREL_MODULE", nullptr);
}

}  // namespace
}  // namespace tovrel::testing
