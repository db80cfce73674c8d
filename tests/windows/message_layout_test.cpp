// The notice's message layout. Its lines must not depend on how widths are
// found (from the font's character widths, or by asking the system for each
// line), and any bytes under any ANSI code page lay out soundly.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "notice/win32/message_text_win32.h"

namespace tovrel {

struct MessageTextSeam {
  using Measuring = MessageText::Measuring;
  using Line = MessageText::Line;

  static Status LayOut(MessageText& message, HDC dc, std::string_view text, int wrap_width,
                       Measuring measuring) {
    return message.LayOut(dc, text, wrap_width, measuring);
  }
  static std::vector<Line> Lines(const MessageText& message) {
    return {message.lines_.begin(), message.lines_.end()};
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
  std::vector<MessageTextSeam::Line> lines;
  SIZE extent;
};

LaidOut LayOut(HDC dc, const std::string& text, int wrap_width, Measuring measuring) {
  MessageText message;
  EXPECT_TRUE(MessageTextSeam::LayOut(message, dc, text, wrap_width, measuring).ok());
  LaidOut laid_out{MessageTextSeam::Lines(message), message.Extent()};
  return laid_out;
}

std::string Describe(const std::string& text, const LaidOut& laid_out) {
  std::string lines;
  for (const auto& line : laid_out.lines) {
    lines += "[" + text.substr(line.start, line.length) + "]";
  }
  return lines + " extent " + std::to_string(laid_out.extent.cx) + "x" +
         std::to_string(laid_out.extent.cy);
}

void ExpectSameLayout(HDC dc, const std::string& text, int wrap_width) {
  const LaidOut fast = LayOut(dc, text, wrap_width, Measuring::kByCharacterWidths);
  const LaidOut system = LayOut(dc, text, wrap_width, Measuring::kBySystem);
  EXPECT_EQ(Describe(text, fast), Describe(text, system)) << "wrap " << wrap_width;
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

TEST(MessageLayout, RandomTextsLayOutTheSameEitherWay) {
  ExpectCodePage();
  const MessageFontDc dc;
  std::mt19937 random(12);
  for (int i = 0; i < 300; ++i) {
    ExpectSameLayout(dc.get(), RandomText(random, kAlphabet, 160), 20 + random() % 300);
    if (HasFailure()) return;
  }
}

// Where each character starts, as the code page reads the text: a lead byte
// and the byte after it are one character.
std::vector<bool> CharacterStarts(const std::string& text) {
  std::vector<bool> starts(text.size() + 1, false);
  std::size_t i = 0;
  while (i < text.size()) {
    starts[i] = true;
    const bool pair = ::IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() &&
                      text[i + 1] != '\r' && text[i + 1] != '\n';
    i += pair ? 2 : 1;
  }
  starts[text.size()] = true;
  return starts;
}

// How many characters a line shows: a marker and its character, or a lead
// byte and its trail byte, are one.
std::size_t CharacterCount(const std::string& line) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size(); ++count) {
    const auto byte = static_cast<BYTE>(line[i]);
    i += (byte == '&' || ::IsDBCSLeadByte(byte)) && i + 1 < line.size() ? 2 : 1;
  }
  return count;
}

int DrawnWidth(HDC dc, const std::string& line) {
  RECT rect{0, 0, 0, 0};
  ::DrawTextA(dc, line.data(), static_cast<int>(line.size()), &rect,
              DT_LEFT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP | DT_CALCRECT);
  return rect.right - rect.left;
}

TEST(MessageLayout, AnyBytesLayOutSoundly) {
  ExpectCodePage();
  const MessageFontDc dc;
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    const std::string text = RandomText(random, kAlphabet, 200);
    const int wrap = 40 + static_cast<int>(random() % 300);
    for (const Measuring measuring : {Measuring::kByCharacterWidths, Measuring::kBySystem}) {
      const LaidOut laid_out = LayOut(dc.get(), text, wrap, measuring);
      SCOPED_TRACE(::testing::Message() << "text " << ::testing::PrintToString(text) << ", wrap "
                                        << wrap << ": " << Describe(text, laid_out));
      const std::vector<bool> starts = CharacterStarts(text);
      std::size_t next = 0;  // the first byte no line has taken yet
      for (const auto& line : laid_out.lines) {
        // In order, and what lies between lines is only blanks dropped at a
        // break and the line breaks themselves.
        ASSERT_GE(line.start, next);
        for (std::size_t b = next; b < line.start; ++b) {
          ASSERT_NE(std::string(" \t\r\n").find(text[b]), std::string::npos) << "byte " << b;
        }
        next = line.start + line.length;
        ASSERT_LE(next, text.size());
        const std::string shown = text.substr(line.start, line.length);
        EXPECT_EQ(shown.find_first_of("\r\n"), std::string::npos);
        // A lead byte never ends a line whose next byte is its trail.
        EXPECT_TRUE(starts[line.start]) << "line starts inside a character at " << line.start;
        EXPECT_TRUE(starts[next]) << "line ends inside a character at " << next;
        // Within the wrap width unless it holds one character, and within the
        // message's rectangle when drawn.
        const int width = DrawnWidth(dc.get(), shown);
        if (CharacterCount(shown) > 1) {
          EXPECT_LE(width, wrap) << "line " << shown;
        }
        EXPECT_LE(width, laid_out.extent.cx) << "line " << shown;
      }
      for (std::size_t b = next; b < text.size(); ++b) {
        ASSERT_NE(std::string(" \t\r\n").find(text[b]), std::string::npos) << "byte " << b;
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace tovrel
