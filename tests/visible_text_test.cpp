#include <gtest/gtest.h>

#include <string>

#include "notice/visible_text.h"

namespace tovrel {
namespace {

TEST(VisibleText, ShowsEverythingATerminalWouldActOnOrAWindowWouldHideVisibly) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain & text", "plain & text"},
      {"lines\nand\ttabs", "lines\nand\ttabs"},
      {"\x1b[2J\x1b]0;title\x07", "^[[2J^[]0;title^G"},
      {"over\rwrite", "over^Mwrite"},
      {std::string("nul\0byte", 8), "nul^@byte"},
      {"del\x7f", "del^?"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
      {"c1 \xc2\x9b csi", "c1 \\xC2\\x9B csi"},
      {"latin1 \xe9t\xe9", "latin1 \\xE9t\\xE9"},
      {"raw \x9b", "raw \\x9B"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xC0\\xAF \\xE0\\x80\\xAF"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
      {"cut \xe2\x82", "cut \\xE2\\x82"},
      // A text that would be shown reordered: "txt.exe" ends up "exe.txt".
      {"file\xe2\x80\xaetxt.exe", "file\\u202Etxt.exe"},
      {"\xe2\x80\x8e\xe2\x80\x8f \xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
       "\\u200E\\u200F \\u202A\\u202B\\u202C\\u202D"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9 \xd8\x9c",
       "\\u2066\\u2067\\u2068\\u2069 \\u061C"},
      {"line\xe2\x80\xa8para\xe2\x80\xa9", "line\\u2028para\\u2029"},
      // Neighbours that are text, not layout: joiners (emoji, Persian), the
      // word joiner, Arabic and Hebrew letters themselves.
      {"\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0 \xd8\xa7 \xd7\x90 \xe2\x80\xa7 \xe2\x81\xaa",
       "\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0 \xd8\xa7 \xd7\x90 \xe2\x80\xa7 \xe2\x81\xaa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OwnedText shown;
    ASSERT_TRUE(shown.Append("before|").ok());
    ASSERT_TRUE(AppendVisibleText(shown, c.text).ok());
    EXPECT_EQ(shown.view(), "before|" + c.shown);
  }
}

}  // namespace
}  // namespace tovrel
