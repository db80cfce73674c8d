// Where the Linux notice window breaks its lines, measured with model fonts
// instead of a screen: every character one unit wide, or widths from a
// table. Expected lines are written out as the window would draw them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "notice_helper/wrapped_text.h"

namespace tovrel::helper {
namespace {

// Every character one unit wide, marks none.
class FixedWidths final : public CharacterMeasure {
 public:
  long WidthOf(std::uint32_t code_point) override {
    return code_point >= 0x300 && code_point < 0x370 ? 0 : 1;
  }
};

// Widths from a table, 2 units for any other character.
class TableWidths final : public CharacterMeasure {
 public:
  explicit TableWidths(std::map<std::uint32_t, long> widths) : widths_(std::move(widths)) {}
  long WidthOf(std::uint32_t code_point) override {
    const auto found = widths_.find(code_point);
    return found != widths_.end() ? found->second : 2;
  }

 private:
  std::map<std::uint32_t, long> widths_;
};

// The drawn part of every line, in its visible form.
std::vector<std::string> DrawnLines(std::string_view text, CharacterMeasure& measure, long width) {
  WrappedText wrapped;
  wrapped.Start(text, measure, width);
  EXPECT_TRUE(wrapped.CountAll().ok());
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < wrapped.lines(); ++n) {
    const WrappedText::Line line = wrapped.Nth(n);
    char visible[LineBreaker::kMostUnits * kLongestVisibleForm];
    lines.emplace_back(visible, wrapped.Visible(line.start, line.end, visible, sizeof visible));
  }
  return lines;
}

// `piece` `count` times over.
std::string Times(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

struct Case {
  const char* what;
  std::string text;
  std::vector<std::string> lines;
};

TEST(NoticeLines, BreakAfterBlanksInsideRunsAndAtLineBreaks) {
  const Case cases[] = {
      {"after the last blank that fits", "hello world again", {"hello ", "world ", "again"}},
      {"a blank past the edge stays on its line", "abcdefghij klm", {"abcdefghij ", "klm"}},
      {"blanks in a row", "ab     cdefghijk", {"ab     ", "cdefghijk"}},
      {"a run between characters",
       "abcdefghijklmnopqrstuvwxyz",
       {"abcdefghij", "klmnopqrst", "uvwxyz"}},
      {"a run after a blank", "a bcdefghijklmn", {"a ", "bcdefghijk", "lmn"}},
      {"exactly the width", "abcdefghij", {"abcdefghij"}},
      {"line breaks", "one\ntwo\n\nthree", {"one", "two", "", "three"}},
      {"a line break at the end", "end\n", {"end", ""}},
      {"nothing", "", {""}},
      {"tab stops every eight", "abc\tdefg\th", {"abc\t", "defg\th"}},
      {"a carriage return shown", "line\r\nnext", {"line^M", "next"}},
      {"a control's visible form whole", "abcdefghi\x1b[1m", {"abcdefghi", "^[[1m"}},
      {"a byte's visible form whole", "abcdefg\xe9 x", {"abcdefg", "\\xE9 x"}},
      {"a layout control's visible form whole", "abcde\xe2\x80\xaetxt", {"abcde", "\\u202Etxt"}},
      {"two-byte characters", Times("\xc3\xa9", 12), {Times("\xc3\xa9", 10), Times("\xc3\xa9", 2)}},
      {"four-byte characters",
       Times("\xf0\x9f\x99\x82", 11),
       {Times("\xf0\x9f\x99\x82", 10), "\xf0\x9f\x99\x82"}},
      {"never before a mark",
       Times("e\xcc\x81", 12),
       {Times("e\xcc\x81", 10), Times("e\xcc\x81", 2)}},
  };
  FixedWidths widths;
  for (const auto& c : cases) {
    EXPECT_EQ(DrawnLines(c.text, widths, 10), c.lines) << c.what;
  }
}

TEST(NoticeLines, FollowTheWidthsOfTheFont) {
  TableWidths widths({{'i', 1}, {'m', 3}, {' ', 1}, {0x65e5, 20}});
  const Case cases[] = {
      {"narrow characters fill more", "iiiiiiiiiim", {"iiiiiiiiii", "m"}},
      {"wide characters fill less", "mmmmmmm", {"mmm", "mmm", "m"}},
      {"mixed", "mi mmi imm", {"mi ", "mmi ", "imm"}},
      {"a tab is eight blanks wide", "i\tim", {"i\t", "im"}},
      {"two-unit ideographs",
       "\xe6\x9c\xac\xe6\x9c\xac\xe6\x9c\xac\xe6\x9c\xac\xe6\x9c\xac"
       "\xe6\x9c\xac\xe6\x9c\xac",
       {"\xe6\x9c\xac\xe6\x9c\xac\xe6\x9c\xac\xe6\x9c\xac\xe6\x9c\xac",
        "\xe6\x9c\xac\xe6\x9c\xac"}},
      {"a character wider than a line has one of its own",
       "\xe6\x97\xa5\xe6\x97\xa5i",
       {"\xe6\x97\xa5", "\xe6\x97\xa5", "i"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DrawnLines(c.text, widths, 10), c.lines) << c.what;
  }
}

// A megabyte without a blank breaks between its characters, every line as
// wide as the window allows, none inside a character; the count of lines and
// characters (what a screen reader is told) is exact.
TEST(NoticeLines, AMegabyteRunBreaksEveryFullLine) {
  struct Run {
    const char* what;
    std::string unit;
    std::size_t lines;
    std::size_t last_bytes;
  };
  // 1,048,576 bytes: 10,485 lines of 100 characters and one of 76; of the
  // two-byte character, 5,242 lines of 100 and one of 88.
  const Run runs[] = {{"ASCII", "x", 10486, 76}, {"two-byte", "\xc3\xa9", 5243, 176}};
  FixedWidths widths;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    std::string text;
    while (text.size() < (1u << 20)) text += run.unit;
    WrappedText wrapped;
    wrapped.Start(text, widths, 100);
    ASSERT_TRUE(wrapped.CountAll().ok());
    EXPECT_EQ(wrapped.lines(), run.lines);
    EXPECT_EQ(wrapped.characters(), text.size() / run.unit.size());
    EXPECT_EQ(wrapped.widest(), 100);
    std::size_t at = 0;
    for (std::size_t n = 0; n < wrapped.lines(); ++n) {
      const WrappedText::Line line = wrapped.LineAt(at);
      ASSERT_EQ(line.start, at);
      const std::size_t bytes = n + 1 < wrapped.lines() ? 100 * run.unit.size() : run.last_bytes;
      ASSERT_EQ(line.end - line.start, bytes) << "line " << n;
      ASSERT_EQ(line.last, n + 1 == wrapped.lines());
      at = line.next;
    }
    EXPECT_EQ(at, text.size());
  }
}

// However wide the window, a line holds at most 1024 units, so that drawing
// one stays bounded.
TEST(NoticeLines, ALineHoldsABoundedNumberOfUnits) {
  const std::string text(1u << 20, 'x');
  FixedWidths widths;
  WrappedText wrapped;
  wrapped.Start(text, widths, 1L << 40);
  ASSERT_TRUE(wrapped.CountAll().ok());
  EXPECT_EQ(wrapped.lines(), 1024u);
  EXPECT_EQ(wrapped.widest(), 1024);
}

// Counted in slices while the window is up, the lines are the ones counted
// at once.
TEST(NoticeLines, CountingInSlicesFindsTheSameLines) {
  std::string text;
  for (int i = 0; text.size() < 200'000; ++i) text += (i % 7 == 0 ? "word\n" : "words and more ");
  FixedWidths widths;
  WrappedText whole;
  whole.Start(text, widths, 30);
  ASSERT_TRUE(whole.CountAll().ok());
  WrappedText sliced;
  sliced.Start(text, widths, 30);
  int slices = 0;
  while (!sliced.counted()) {
    ASSERT_TRUE(sliced.CountMore(0).ok());
    ++slices;
  }
  EXPECT_GT(slices, 1);
  ASSERT_EQ(sliced.lines(), whole.lines());
  EXPECT_EQ(sliced.characters(), whole.characters());
  for (std::size_t n = 0; n < whole.lines(); n += 997) {
    EXPECT_EQ(sliced.Nth(n).start, whole.Nth(n).start) << "line " << n;
  }
}

// What a screen reader reads: visible characters by their offset in the
// whole text, across the lines they are drawn in, without their breaks.
TEST(NoticeLines, CharactersReadAcrossLines) {
  const std::string text = "abcdefghij klmnop\nq\x1b\xc3\xa9rs";
  struct Read {
    std::size_t from;
    std::size_t count;
    std::string characters;
  };
  const Read reads[] = {
      {0, 3, "abc"}, {8, 6, "ij klm"},      {16, 5, "p\nq^["},
      {19, 2, "^["}, {20, 3, "[\xc3\xa9r"}, {21, 100, "\xc3\xa9rs"},
  };
  FixedWidths widths;
  WrappedText wrapped;
  wrapped.Start(text, widths, 10);
  ASSERT_TRUE(wrapped.CountAll().ok());
  EXPECT_EQ(wrapped.characters(), 24u);
  for (const auto& read : reads) {
    OwnedText out;
    ASSERT_TRUE(wrapped.AppendCharacters(read.from, read.count, out).ok());
    EXPECT_EQ(std::string(out.view()), read.characters) << read.from << "+" << read.count;
  }
}

}  // namespace
}  // namespace tovrel::helper
