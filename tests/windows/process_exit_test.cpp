// A process that ends with the module loaded: the system takes the whole
// process, so the module gives nothing back (a thread the system stopped
// may have been in the middle of the heap).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "notice_driver.h"

namespace tovrel::testing {
namespace {

TEST(ProcessExit, TheModuleFreesNothingWhileTheProcessEnds) {
  const std::string host = ModuleBeside("exit_free_host.exe");
  const std::string output = RunCapturingOutput(host, "\"" + host + "\"");
  const auto hooked = output.find("hooked\n");
  const auto exiting = output.find("\nexiting\n");
  ASSERT_NE(hooked, std::string::npos) << output;
  ASSERT_NE(exiting, std::string::npos) << output;
  const auto during_call = std::count(output.begin() + static_cast<std::ptrdiff_t>(hooked),
                                      output.begin() + static_cast<std::ptrdiff_t>(exiting), 'F');
  EXPECT_GT(during_call, 0) << "the counting free never ran: the hook is not in place";
  const auto during_exit =
      std::count(output.begin() + static_cast<std::ptrdiff_t>(exiting), output.end(), 'F');
  EXPECT_EQ(during_exit, 0) << "frees while the process ends";
  RecordProperty("frees_during_a_call", static_cast<int>(during_call));
  RecordProperty("frees_during_exit", static_cast<int>(during_exit));
}

}  // namespace
}  // namespace tovrel::testing
