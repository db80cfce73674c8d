// The notice's message layout. Its lines must not depend on how widths are
// found (from the font's character widths, by runs, or by asking the system
// for each line), and any bytes under any ANSI code page lay out soundly.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "notice/win32/message_text_win32.h"
#include "notice_driver.h"

namespace tovrel {

struct MessageTextSeam {
  using Measuring = MessageLayout::Measuring;
  using Line = MessageLine;

  static Status LayOut(MessageText& message, HDC dc, std::wstring_view text, int wrap_width,
                       Measuring measuring) {
    return message.LayOut(dc, text, wrap_width, measuring);
  }
  static std::vector<Line> Lines(const MessageText& message) {
    return {message.layout_.lines().begin(), message.layout_.lines().end()};
  }
  // The widest line as measured (the message may be drawn wider), and the
  // lines' height.
  static SIZE MeasuredExtent(const MessageText& message) {
    return {message.layout_.widest(), message.Extent().cy};
  }
};

namespace testing {
namespace {

using Measuring = MessageTextSeam::Measuring;

// A memory DC with the system's message font, as the notice measures with.
class MessageFontDc {
 public:
  MessageFontDc() {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    font_ = ::CreateFontIndirectA(&metrics.lfMessageFont);
    dc_ = ::CreateCompatibleDC(nullptr);
    ::SelectObject(dc_, font_);
  }
  ~MessageFontDc() {
    ::DeleteDC(dc_);
    ::DeleteObject(font_);
  }
  MessageFontDc(const MessageFontDc&) = delete;
  MessageFontDc& operator=(const MessageFontDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HFONT font_;
  HDC dc_;
};

struct LaidOut {
  std::wstring text;
  std::vector<MessageTextSeam::Line> lines;
  SIZE extent;
};

LaidOut LayOut(HDC dc, const std::wstring& text, int wrap_width, Measuring measuring) {
  LaidOut laid_out{text, {}, {}};
  MessageText message;
  EXPECT_TRUE(MessageTextSeam::LayOut(message, dc, laid_out.text, wrap_width, measuring).ok());
  laid_out.lines = MessageTextSeam::Lines(message);
  laid_out.extent = MessageTextSeam::MeasuredExtent(message);
  return laid_out;
}

LaidOut LayOut(HDC dc, const std::string& text, int wrap_width, Measuring measuring) {
  return LayOut(dc, FromAnsi(text), wrap_width, measuring);
}

std::string Describe(const LaidOut& laid_out) {
  std::string lines;
  for (const auto& line : laid_out.lines) {
    lines += "[" + Utf8(laid_out.text.substr(line.start, line.length)) + "]";
  }
  return lines + " extent " + std::to_string(laid_out.extent.cx) + "x" +
         std::to_string(laid_out.extent.cy);
}

template <typename Text>
void ExpectSameLayout(HDC dc, const Text& text, int wrap_width) {
  const LaidOut fast = LayOut(dc, text, wrap_width, Measuring::kByCharacterWidths);
  const LaidOut runs = LayOut(dc, text, wrap_width, Measuring::kByRuns);
  const LaidOut system = LayOut(dc, text, wrap_width, Measuring::kBySystem);
  EXPECT_EQ(Describe(fast), Describe(system)) << "wrap " << wrap_width;
  EXPECT_EQ(Describe(runs), Describe(system)) << "by runs, wrap " << wrap_width;
}

// The code page this run is meant for, where the test runner sets one: a
// run under the wrong one would prove nothing about it.
void ExpectCodePage() {
  if (const char* expected = std::getenv("TOVREL_EXPECT_CODE_PAGE")) {
    ASSERT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expected)));
  }
}

TEST(MessageLayout, LinesDoNotDependOnHowWidthsAreFound) {
  ExpectCodePage();
  const MessageFontDc dc;
  const std::string texts[] = {
      "",
      "Tovrel's Plug-in loaded",
      "Parse Tag Event. Tag: a tag long enough to need a few lines at the narrower widths here",
      "tabs\tto\tthe\t\tnext\tstop, twice\t\tand a word after them",
      "&Save, &&, a marker at the end&",
      "&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&",
      "averyveryverylongwordwithoutanyblankthatmustbebrokenwherethewidthends&x&y",
      "blanks    at     the break             and\t\t\ttabs too      ",
      "CR LF\r\nLF\nCR\rCR CR\r\rLF LF\n\n\r\n\r\nend",
      "\xe9t\xe9 \xa9 \xff\xfe\x80 \x01\x02\x7f and bytes above 127 \xe0\xe8\xec\xf2\xf9",
      // 400 times "\xc3\xa9": "e" with an acute accent in UTF-8, two characters elsewhere.
      [] {
        std::string accents;
        for (int i = 0; i < 400; ++i) accents += "\xc3\xa9";
        return accents;
      }(),
  };
  for (const std::string& text : texts) {
    for (const int wrap : {1, 40, 97, 250, 640}) ExpectSameLayout(dc.get(), text, wrap);
  }
}

// Random texts of the bytes that matter to a layout.
std::string RandomText(std::mt19937& random, const std::string& alphabet, std::size_t longest) {
  std::string text;
  const std::size_t length = random() % (longest + 1);
  for (std::size_t i = 0; i < length; ++i) {
    if (random() % 8 == 0) {
      text += static_cast<char>(1 + random() % 255);  // any byte but zero
    } else {
      text += alphabet[random() % alphabet.size()];
    }
  }
  if (random() % 4 == 0) text += static_cast<char>(0x81 + random() % 0x1f);  // a lead byte last
  return text;
}

const std::string kAlphabet =
    std::string("aWil. ") + "    \t&&\r\n" + "\x82\xa0\x88\x9f\x83\x41\xe0\x40\x93\xfa" +
    "\xb1\xb2" + "\x81\x81\x81\x81";  // pairs under code page 932, half-width kana, lead runs

// Where each character of a UTF-16 text starts: one entry per unit, and one
// past the end. A unit that is not a start joins the character before it
// (the second half of a surrogate pair, a combining mark).
using CharacterStarts = std::vector<bool>;

// For a text in which every unit is a character of its own.
CharacterStarts EveryUnitStarts(std::size_t units) {
  return CharacterStarts(units + 1, true);
}

// Under UTF-8 the characters that matter are sequences: accented letters,
// a combining accent, characters beyond the 16-bit range (surrogate pairs in
// UTF-16), scripts without blanks, right-to-left letters; and cut sequences.
// Beside each, the UTF-16 units it becomes: "s" where a character starts,
// "j" where a unit joins the character before it. (No piece starts with a
// byte that could continue the one before it, so pieces convert alike on
// their own and in a text.)
struct Utf8Piece {
  const char* bytes;
  const char* units;
};
const Utf8Piece kUtf8Pieces[] = {
    {"a", "s"},
    {"W", "s"},
    {"i", "s"},
    {".", "s"},
    {" ", "s"},
    {" ", "s"},
    {"\t", "s"},
    {"&", "s"},
    {"\r\n", "ss"},
    {"\n", "s"},
    {"\xc3\xa9", "s"},                   // e with an acute accent
    {"\xe2\x82\xac", "s"},               // the euro sign
    {"e\xcc\x81", "sj"},                 // e and a combining acute accent
    {" \xcc\x81", "sj"},                 // a blank with one
    {"\xf0\x9f\x98\x80", "sj"},          // an emoji: a surrogate pair
    {"\xf0\x90\x8d\x88", "sj"},          // a Gothic letter: a surrogate pair
    {"\xe6\x97\xa5\xe6\x9c\xac", "ss"},  // two ideographs
    {"\xd7\xa9", "s"},                   // a Hebrew letter
    {"\xd8\xa7\xd9\x84", "ss"},          // two Arabic letters
    {"\xc3", "s"},                       // cut sequences, each a replacement character
    {"\xe2\x82", "s"},
};

// A text of the host's code page and where the characters of its UTF-16
// form start.
struct HostText {
  std::string bytes;
  CharacterStarts starts;
};

HostText RandomUtf8Text(std::mt19937& random, std::size_t longest) {
  HostText text;
  const std::size_t pieces = random() % (longest / 2 + 1);
  for (std::size_t i = 0; i < pieces; ++i) {
    const Utf8Piece& piece = kUtf8Pieces[random() % std::size(kUtf8Pieces)];
    text.bytes += piece.bytes;
    for (const char* unit = piece.units; *unit != '\0'; ++unit) {
      text.starts.push_back(*unit == 's');
    }
  }
  text.starts.push_back(true);
  return text;
}

// A random text for the code page this run is under. The other code pages
// the suite runs under (1252, 932) hold no combining marks and nothing
// beyond 16 bits: each unit of their texts is a character.
HostText RandomHostText(std::mt19937& random, std::size_t longest) {
  if (::GetACP() == CP_UTF8) return RandomUtf8Text(random, longest);
  std::string bytes = RandomText(random, kAlphabet, longest);
  CharacterStarts starts = EveryUnitStarts(FromAnsi(bytes).size());
  return {std::move(bytes), std::move(starts)};
}

// Each piece becomes the UTF-16 units its row says, as the random texts
// built from the table rely on.
TEST(MessageLayout, Utf8PiecesConvertAsTheirRowsSay) {
  for (const Utf8Piece& piece : kUtf8Pieces) {
    SCOPED_TRACE(::testing::PrintToString(std::string(piece.bytes)));
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, piece.bytes,
                                            static_cast<int>(std::strlen(piece.bytes)), nullptr, 0);
    EXPECT_EQ(static_cast<std::size_t>(units), std::strlen(piece.units));
  }
}

// At the narrowest width each line holds one character: the lines show where
// characters start. A surrogate pair is one character, a combining mark
// joins the character before it (but not a line break, nor a half of a pair
// it does not belong to), a marker joins the character it marks, and blanks
// at a break are dropped with their marks.
TEST(MessageLayout, AtTheNarrowestWidthEachLineIsOneCharacter) {
  ExpectCodePage();
  const MessageFontDc dc;
  const struct {
    std::wstring text;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"e\u0301x", {L"e\u0301", L"x"}},
      {L"a\u0301\u0302\u20dd.", {L"a\u0301\u0302\u20dd", L"."}},
      {L"\u0301a", {L"\u0301", L"a"}},
      {L"a\r\n\u0301b", {L"a", L"\u0301", L"b"}},
      {L"x\U0001F600y", {L"x", L"\U0001F600", L"y"}},
      {L"\U0001F600\ufe0f\u20e3z", {L"\U0001F600\ufe0f\u20e3", L"z"}},
      {L"\u2764\ufe0f!", {L"\u2764\ufe0f", L"!"}},
      {L"\xd800x\xdc00", {L"\xd800", L"x", L"\xdc00"}},
      {L"\xdc00\xd800", {L"\xdc00", L"\xd800"}},
      {L"\xd800\u0301", {L"\xd800\u0301"}},
      {L"a \u0301b", {L"a", L"b"}},
      {L"&xy", {L"&x", L"y"}},
      {L"&&y", {L"&&", L"y"}},
      {L"&\U0001F600y", {L"&\U0001F600", L"y"}},
  };
  for (const auto& c : cases) {
    for (const Measuring measuring : {Measuring::kByCharacterWidths, Measuring::kBySystem}) {
      const LaidOut laid_out = LayOut(dc.get(), c.text, 1, measuring);
      SCOPED_TRACE(Describe(laid_out));
      std::vector<std::wstring> lines;
      for (const auto& line : laid_out.lines) {
        lines.push_back(c.text.substr(line.start, line.length));
      }
      EXPECT_TRUE(lines == c.lines);
    }
  }
}

TEST(MessageLayout, RandomTextsLayOutTheSameEitherWay) {
  ExpectCodePage();
  const MessageFontDc dc;
  std::mt19937 random(12);
  for (int i = 0; i < 300; ++i) {
    ExpectSameLayout(dc.get(), RandomHostText(random, 160).bytes, 20 + random() % 300);
    if (HasFailure()) return;
  }
}

// A blank, a line break, or a mark on a blank.
bool IsDroppedAtABreak(const std::wstring& text, const std::vector<bool>& starts, std::size_t u) {
  if (std::wstring(L" \t\r\n").find(text[u]) != std::wstring::npos) return true;
  std::size_t base = u;
  while (base > 0 && !starts[base]) --base;
  return base != u && (text[base] == L' ' || text[base] == L'\t');
}

// How many characters the units [begin, end) show: a marker and its
// character are one.
std::size_t CharacterCount(const std::wstring& text, const CharacterStarts& starts,
                           std::size_t begin, std::size_t end) {
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!starts[i]) continue;
    if (text[i] == L'&' && i + 1 < end) continue;
    ++count;
  }
  return count;
}

// The system's own measure of one line of UTF-16 text, as it is drawn. The
// notice draws U+001E and U+001F as any other control character (such as
// U+0001), where DrawText would take them for markers.
int DrawnWidth(HDC dc, std::wstring line) {
  std::replace_if(
      line.begin(), line.end(), [](wchar_t c) { return c == 0x1e || c == 0x1f; }, L'\x01');
  RECT rect{0, 0, 0, 0};
  ::DrawTextW(dc, line.data(), static_cast<int>(line.size()), &rect,
              DT_LEFT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP | DT_CALCRECT);
  return rect.right - rect.left;
}

// Whether `line` ends with an "&" that marks the character after it: the last
// of an odd run of them.
bool EndsWithMarker(const std::wstring& line) {
  std::size_t run = 0;
  while (run < line.size() && line[line.size() - 1 - run] == L'&') ++run;
  return run % 2 == 1;
}

// What a laid-out message must be, with the system's measure of each line
// drawn as the oracle: lines in order that leave out only the blanks at a
// break and the line breaks, each starting and ending between characters,
// within the wrap width unless it holds one character, as long as that lets
// it be (the next word, or in a word the next character, would not fit),
// never broken between a marker and its character ("&&" included); and the
// message as wide as its widest line.
void ExpectSoundLines(HDC dc, const LaidOut& laid_out, const CharacterStarts& starts, int wrap) {
  const std::wstring& text = laid_out.text;
  ASSERT_EQ(starts.size(), text.size() + 1);
  const auto& lines = laid_out.lines;
  std::size_t next = 0;  // the first unit no line has taken yet
  int widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    // In order, and what lies between lines is only blanks dropped at a
    // break (with any marks on them) and the line breaks themselves.
    ASSERT_GE(line.start, next);
    for (std::size_t u = next; u < line.start; ++u) {
      ASSERT_TRUE(IsDroppedAtABreak(text, starts, u)) << "unit " << u;
    }
    next = line.start + line.length;
    ASSERT_LE(next, text.size());
    const std::wstring shown = text.substr(line.start, line.length);
    EXPECT_EQ(shown.find_first_of(L"\r\n"), std::wstring::npos);
    EXPECT_TRUE(starts[line.start]) << "line starts inside a character at " << line.start;
    EXPECT_TRUE(starts[next]) << "line ends inside a character at " << next;
    // Within the wrap width unless it holds one character, as the system
    // itself measures the line drawn.
    const int width = DrawnWidth(dc, shown);
    if (CharacterCount(text, starts, line.start, next) > 1) {
      EXPECT_LE(width, wrap) << "line " << Utf8(shown);
    }
    widest = std::max(widest, width);
    // A line that the wrap width ended: what would have made it longer does
    // not fit.
    if (i + 1 == lines.size()) continue;
    const std::size_t following = lines[i + 1].start;
    const std::size_t paragraph_end = std::min(text.find_first_of(L"\r\n", next), text.size());
    if (following > paragraph_end) continue;
    std::size_t longer = following;
    if (following == next) {
      EXPECT_FALSE(EndsWithMarker(shown)) << "broken after a marker: " << Utf8(shown);
      if (text[longer] == L'&' && longer + 1 < paragraph_end) ++longer;
      ++longer;
      while (longer < paragraph_end && !starts[longer]) ++longer;
    } else {
      longer = std::min(text.find_first_of(L" \t", following), paragraph_end);
    }
    // As a line shows it: without blanks at its end.
    while (longer > line.start && IsDroppedAtABreak(text, starts, longer - 1)) --longer;
    const std::wstring longer_line = text.substr(line.start, longer - line.start);
    EXPECT_GT(DrawnWidth(dc, longer_line), wrap)
        << "line " << Utf8(shown) << " could have been " << Utf8(longer_line);
  }
  for (std::size_t u = next; u < text.size(); ++u) {
    ASSERT_TRUE(IsDroppedAtABreak(text, starts, u)) << "unit " << u;
  }
  // The message is as wide as its widest line measured, no wider.
  EXPECT_EQ(laid_out.extent.cx, widest);
}

TEST(MessageLayout, AnyBytesLayOutSoundly) {
  ExpectCodePage();
  const MessageFontDc dc;
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    const HostText text = RandomHostText(random, 200);
    const int wrap = 40 + static_cast<int>(random() % 300);
    for (const Measuring measuring : {Measuring::kByCharacterWidths, Measuring::kBySystem}) {
      const LaidOut laid_out = LayOut(dc.get(), text.bytes, wrap, measuring);
      SCOPED_TRACE(::testing::Message() << "text " << ::testing::PrintToString(text.bytes)
                                        << ", wrap " << wrap << ": " << Describe(laid_out));
      ExpectSoundLines(dc.get(), laid_out, text.starts, wrap);
      if (HasFailure()) return;
    }
  }
}

std::wstring Repeated(const std::wstring& piece, int times) {
  std::wstring text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Texts of the scripts that the font's widths do not hold, or that the
// system takes from other fonts, with tabs and markers: Japanese, Hebrew,
// arrows; and "&&" pairs at every place a line can end, in each script and
// after a long run of one letter.
TEST(MessageLayout, OtherScriptsWithTabsAndMarkers) {
  ExpectCodePage();
  const MessageFontDc dc;
  const std::wstring texts[] = {
      Repeated(L"日\t", 60),
      Repeated(L"\u05e9\t", 60),
      Repeated(L"\u2192 &", 80),
      Repeated(L"\u2192\t&", 40),
      Repeated(L"日本語", 120),
      L"日本語\tテキスト\t&保存\t&&\t表示ツール\tの\t列\r\n名前\t値&\t&\tソフト&&能力",
      Repeated(L"\u05e9\u05dc\u05d5\u05dd\t\u05e2\u05d5\u05dc\u05dd &\u05e9\u05de\u05d5\u05e8 && ",
               12),
      L"\u2190\u2191\u2192\u2193\t\u21d2&\u21d0 \u2192&&\u2190\t\u2194",
      Repeated(L"日日日&&", 60),
      Repeated(L"\u05e9\u05e9&&\u05e9", 60),
      Repeated(L"\u2192\u2192&&", 60),
      Repeated(L"xxxx&&", 60),
      Repeated(L"日&&&日&", 50),
      Repeated(L"&&", 100),
      std::wstring(250, L'x') + L"&&" + std::wstring(30, L'y'),
  };
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(Utf8(text.substr(0, 40)));
    for (int wrap = 1; wrap <= 400; wrap += wrap < 60 ? 1 : 7) {
      ExpectSameLayout(dc.get(), text, wrap);
      for (const Measuring measuring : {Measuring::kByCharacterWidths, Measuring::kBySystem}) {
        const LaidOut laid_out = LayOut(dc.get(), text, wrap, measuring);
        SCOPED_TRACE(::testing::Message() << "wrap " << wrap << ": " << Describe(laid_out));
        // None of these texts has a combining mark or a character beyond 16 bits.
        ExpectSoundLines(dc.get(), laid_out, EveryUnitStarts(text.size()), wrap);
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace tovrel
