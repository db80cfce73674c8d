// The Windows notice's message layout with a model font instead of a device
// context: every unit 10 wide, marks and zero-width characters nothing, tab
// stops every 40. (The system's own measures are the Windows suite's oracle;
// tests/fuzz/message_layout_fuzz.cpp holds it to its rules on any text.)
// Each table's lines must come out alike whichever way the lines are fitted.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "notice/message_layout.h"

namespace tovrel::testing {
namespace {

// Every measure here rests on Advance, so widths read per character, per run and as drawn all
// agree, and the three ways of fitting must give the same lines.
class TenWide final : public TextMeasure {
 public:
  // The second figure matches the 40 that DrawnWidth steps tabs by.
  FontMetrics Metrics() override { return {16, 40}; }
  // Fills a whole block of 256 from `first`; the cast wraps past U+FFFF rather than reading out of
  // range.
  bool FontWidths(char16_t first, int* widths) override {
    for (unsigned i = 0; i < 256; ++i) widths[i] = Advance(static_cast<char16_t>(first + i));
    return true;
  }
  // extents[i] is the width of run[0..i]; for "abcd" at 30 it is 10,20,30,40 and fitting ends at
  // 3.
  bool PrefixExtents(std::u16string_view run, int max_width, int& fitting, int* extents) override {
    int width = 0;
    fitting = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      extents[i] = width += Advance(run[i]);
      if (width <= max_width && fitting == static_cast<int>(i)) ++fitting;
    }
    return true;
  }
  int UnitWidth(char16_t unit) override { return Advance(unit); }
  // Walks the line as it would be drawn; a tab at width 10 goes to 40, and a tab at exactly 40
  // goes on to 80.
  int DrawnWidth(std::u16string_view line) override {
    int width = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
      // "&x" counts as x alone and "&&" as one "&"; an "&" at the very end is measured itself.
      if (line[at] == u'&' && at + 1 < line.size()) ++at;
      width = line[at] == u'\t' ? (width / 40 + 1) * 40 : width + Advance(line[at]);
    }
    return width;
  }

 private:
  static int Advance(char16_t unit) {
    return (unit >= 0x0300 && unit < 0x0370) || unit == 0x200b ? 0 : 10;
  }
};

using Measuring = MessageLayout::Measuring;

// Uses a new font and layout for each call; EXPECT_TRUE lets a failed layout still return whatever
// lines it left.
std::vector<std::u16string> Lines(std::u16string_view text, int wrap, Measuring measuring) {
  TenWide font;
  MessageLayout layout;
  EXPECT_TRUE(layout.LayOut(font, text, wrap, measuring).ok());
  std::vector<std::u16string> lines;
  for (const MessageLine& line : layout.lines()) {
    lines.emplace_back(text.substr(line.start, line.length));
  }
  return lines;
}

std::string Shown(const std::vector<std::u16string>& lines) {
  std::string shown;
  for (const auto& line : lines) {
    shown += "[";
    for (const char16_t unit : line) {
      if (unit >= 0x20 && unit < 0x7f) {
        shown += static_cast<char>(unit);
      } else {
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
        shown += escaped;
      }
    }
    shown += "]";
  }
  return shown;
}

struct Case {
  const char* what;
  std::u16string text;
  int wrap;
  std::vector<std::u16string> lines;
};

// The fitting mode is printed as its number next to the case's description.
void ExpectLines(const Case& c) {
  for (const Measuring measuring :
       {Measuring::kByCharacterWidths, Measuring::kByRuns, Measuring::kBySystem}) {
    EXPECT_EQ(Shown(Lines(c.text, c.wrap, measuring)), Shown(c.lines))
        << c.what << ", fitted " << static_cast<int>(measuring);
  }
}

// For example, "a\tb\tc" at 50 gives a=10, a tab to 40 and b=50, which fits; the second tab
// reaches 80, so the line breaks there.
TEST(MessageLayoutModel, BreaksAtBlanksBetweenCharactersAndAtLineBreaks) {
  const Case cases[] = {
      {"at the last blank that fits", u"hello world again", 60, {u"hello", u"world", u"again"}},
      {"blanks at a break belong to neither line", u"ab    cd", 30, {u"ab", u"cd"}},
      {"a word wider than the line, between characters", u"abcdefgh", 30, {u"abc", u"def", u"gh"}},
      {"exactly the width", u"abc", 30, {u"abc"}},
      {"a tab to the next stop, a break at one", u"a\tb\tc", 50, {u"a\tb", u"c"}},
      {"CR LF, CR and LF each end a paragraph", u"a\r\nb\rc\nd", 100, {u"a", u"b", u"c", u"d"}},
      {"an empty paragraph is a line", u"\n", 100, {u"", u""}},
      {"one character wider than the line shows whole", u"ab", 5, {u"a", u"b"}},
  };
  for (const Case& c : cases) ExpectLines(c);
}

// The checks are in drawn widths: "&cd" draws as "cd", 20 wide. A surrogate pair is 20 wide
// against a width of 10, yet it stays on one line by itself.
TEST(MessageLayoutModel, KeepsCharactersAndMarkersWhole) {
  const Case cases[] = {
      {"a marker with its character", u"ab&cd", 20, {u"ab", u"&cd"}},
      {"\"&&\" whole", u"a&&b", 10, {u"a", u"&&", u"b"}},
      {"an \"&\" that ends the text is drawn", u"ab&", 20, {u"ab", u"&"}},
      {"a surrogate pair", u"x\U0001F600y", 10, {u"x", u"\U0001F600", u"y"}},
      {"a combining mark with its letter", u"e\u0301x", 10, {u"e\u0301", u"x"}},
      {"a lone surrogate is a character", u"\xd800x", 10, {u"\xd800", u"x"}},
  };
  for (const Case& c : cases) ExpectLines(c);
}

// Units of no width fill no line: however many there are, a line holds as
// much as its width does.
TEST(MessageLayoutModel, UnitsOfNoWidthDoNotEndALine) {
  // One letter with 20 marks is drawn 10 wide.
  const std::u16string stacked = u"a" + std::u16string(20, u'\u0301');
  // Both texts come to exactly 30, however many zero-width units they hold.
  const Case cases[] = {
      {"zero-width spaces",
       std::u16string(50, u'\u200b') + u"abc",
       30,
       {std::u16string(50, u'\u200b') + u"abc"}},
      {"letters with many marks each",
       stacked + stacked + stacked,
       30,
       {stacked + stacked + stacked}},
  };
  for (const Case& c : cases) ExpectLines(c);
}

}  // namespace
}  // namespace tovrel::testing
