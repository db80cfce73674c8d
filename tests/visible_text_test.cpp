#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "notice_text/visible_text.h"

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

// An 8-bit terminal reads every byte from 0x80 up as a character of its
// own, and some of them (0x9B CSI, 0x9D OSC, 0x9C ST) as controls.
TEST(VisibleText, OnAnEightBitScreenEveryByteFrom0x80UpIsShownVisibly) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain\ttext\n", "plain\ttext\n"},
      {"\xc3\x9d"
       "0;pwned\xc3\x9c",
       "\\xC3\\x9D0;pwned\\xC3\\x9C"},
      {"\x9b"
       "31m \xff \x1b",
       "\\x9B31m \\xFF ^["},
      {"file\xe2\x80\xaetxt", "file\\xE2\\x80\\xAEtxt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OwnedText shown;
    ASSERT_TRUE(AppendVisibleText(shown, c.text, Charset::kEightBit).ok());
    EXPECT_EQ(shown.view(), c.shown);
  }
}

// Made visible a little at a time, as the terminal writes it, a text comes
// out as it does made visible whole: no character is cut at a buffer's end.
TEST(VisibleText, PieceByPieceGivesWhatTheWholeGives) {
  const std::string text =
      "ab\xe2\x80\xae\xf0\x9f\x99\x82\x1b\xc2\x9b\xe9 caf\xc3\xa9\xe2\x82\xac\x7f end";
  for (const Charset charset : {Charset::kUtf8, Charset::kEightBit}) {
    OwnedText whole;
    ASSERT_TRUE(AppendVisibleText(whole, text, charset).ok());
    for (std::size_t room = kLongestVisibleForm; room < kLongestVisibleForm + 8; ++room) {
      SCOPED_TRACE(room);
      std::string pieces;
      std::string_view rest = text;
      std::vector<char> buffer(room);
      while (!rest.empty()) {
        const std::size_t written = WriteVisibleText(rest, charset, buffer.data(), room);
        ASSERT_GT(written, 0u);
        ASSERT_LE(written, room);
        pieces.append(buffer.data(), written);
      }
      EXPECT_EQ(pieces, whole.view());
    }
  }
}

// The locale as the C library takes it from the environment: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty.
TEST(VisibleText, TheLocaleEnvironmentGivesTheCharset) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    Charset charset;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Charset::kEightBit},
      {nullptr, nullptr, "C", Charset::kEightBit},
      {nullptr, nullptr, "POSIX", Charset::kEightBit},
      {nullptr, nullptr, "C.UTF-8", Charset::kUtf8},
      {nullptr, nullptr, "en_US.utf8", Charset::kUtf8},
      {nullptr, nullptr, "de_DE.UTF-8@euro", Charset::kUtf8},
      {nullptr, nullptr, "de_DE@euro", Charset::kEightBit},
      {nullptr, nullptr, "en_US.ISO-8859-1", Charset::kEightBit},
      {nullptr, nullptr, "en_US.utf16", Charset::kEightBit},
      {nullptr, nullptr, "en_US.utf-8x", Charset::kEightBit},
      {nullptr, nullptr, "ja_JP", Charset::kEightBit},
      {nullptr, "C", "C.UTF-8", Charset::kEightBit},
      {nullptr, "C.UTF-8", "C", Charset::kUtf8},
      {"C", "C.UTF-8", "C.UTF-8", Charset::kEightBit},
      {"", "", "C.UTF-8", Charset::kUtf8},
      {"C.UTF-8", "C", "C", Charset::kUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
                 << (c.lang ? c.lang : "-"));
    EXPECT_EQ(CharsetOfLocale(c.lc_all, c.lc_ctype, c.lang), c.charset);
  }
}

}  // namespace
}  // namespace tovrel
