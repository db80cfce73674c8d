// The Windows notice's message layout on any UTF-16 text (lone surrogates,
// marks, "&" runs, tabs, line breaks, the old markers) at any wrap width,
// with a model font: the lines are in order and leave out only the blanks at
// a break and the line breaks; each starts and ends between characters,
// never right after a marker; each of more than one character fits the wrap
// width as the font draws it, and is as long as that lets it be; the message
// is as wide as its widest line; a line to be drawn by the characters'
// widths is as wide so as drawn; and the lines are the same whether fitted
// from the characters' widths, by runs, or by halves with every measure the
// font's drawn width.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model_text_measure.h"
#include "notice/message_layout.h"

namespace {

using tovrel::MessageLayout;
using tovrel::MessageLine;
using tovrel::testing::ModelTextMeasure;
using Measuring = MessageLayout::Measuring;

void Require(bool promise, const char* what) {
  if (!promise) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// The units that matter to a layout; other units come whole from the input.
constexpr char16_t kUnits[] = {
    u'a',
    u'W',
    u'i',
    u'.',
    u' ',
    u' ',
    u' ',
    u'\t',
    u'&',
    u'&',
    u'&',
    u'\r',
    u'\n',
    0x1e,
    0x1f,
    0x1a,
    0x01,
    0x00,  // markers, their stand-in,
           // controls
    0x0301,
    0x0302,
    0x20dd,
    0xfe0f,  // marks
    0xd83d,
    0xde00,
    0xd800,
    0xdc00,  // surrogates
    0x05e9,
    0x0627,
    0x0644,
    0x0628,  // Hebrew, Arabic letters
    0x65e5,
    0x2192,
    0x200b,
    0x00e9,
    0x0416,
    0x2019,  // CJK, an arrow, a format character
    0xff21,
    0xac00,
    0x3099,
    0x2100,
    0x20ac,
    0x1e00,
};

std::u16string Text(FuzzedDataProvider& provider) {
  std::u16string text;
  while (provider.remaining_bytes() > 0) {
    const auto byte = provider.ConsumeIntegral<std::uint8_t>();
    if (byte < 0xf0) {
      text += kUnits[byte % std::size(kUnits)];
    } else {
      text += static_cast<char16_t>(provider.ConsumeIntegral<std::uint16_t>());
    }
  }
  return text;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}
bool IsLineBreak(char16_t c) {
  return c == u'\r' || c == u'\n';
}
bool IsMark(char16_t c) {
  return (c >= 0x0300 && c <= 0x036f) || (c >= 0x1ab0 && c <= 0x1aff) ||
         (c >= 0x1dc0 && c <= 0x1dff) || (c >= 0x20d0 && c <= 0x20ff) ||
         (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xfe20 && c <= 0xfe2f);
}

// Where characters start, one entry per unit and one past the end: a
// surrogate pair is one character, and marks join the character before
// them within a paragraph (one that starts a paragraph is a character).
std::vector<bool> CharacterStarts(const std::u16string& text) {
  std::vector<bool> starts(text.size() + 1, true);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (at > 0 && text[at] >= 0xdc00 && text[at] <= 0xdfff && text[at - 1] >= 0xd800 &&
        text[at - 1] <= 0xdbff && starts[at - 1]) {
      starts[at] = false;
    } else if (at > 0 && IsMark(text[at]) && !IsLineBreak(text[at - 1])) {
      starts[at] = false;
    }
  }
  return starts;
}

// A blank, a line break, or a mark on a blank.
bool IsDroppedAtABreak(const std::u16string& text, const std::vector<bool>& starts, std::size_t u) {
  if (IsBlank(text[u]) || IsLineBreak(text[u])) return true;
  std::size_t base = u;
  while (base > 0 && !starts[base]) --base;
  return base != u && IsBlank(text[base]);
}

// How many characters the units [begin, end) show: a marker and its
// character are one.
std::size_t CharacterCount(const std::u16string& text, const std::vector<bool>& starts,
                           std::size_t begin, std::size_t end) {
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!starts[i] || (text[i] == u'&' && i + 1 < end)) continue;
    ++count;
  }
  return count;
}

bool EndsWithMarker(std::u16string_view line) {
  std::size_t run = 0;
  while (run < line.size() && line[line.size() - 1 - run] == u'&') ++run;
  return run % 2 == 1;
}

// The width of a line as the notice draws one fitted from the characters'
// widths: each character at its own advance, tabs to the next stop.
int WidthByCharacterWidths(const MessageLayout& layout, const MessageLine& line) {
  const std::u16string_view text = layout.text();
  int x = 0;
  for (std::size_t at = line.start; at < line.start + line.length; ++at) {
    char16_t c = text[at];
    if (c == u'&' && at + 1 < line.start + line.length) c = text[++at];
    const int advance = layout.CharacterWidth(c);
    Require(advance >= 0, "a line drawn by character widths holds one without a width");
    x = c == u'\t' ? (x / layout.tab_width() + 1) * layout.tab_width() : x + advance;
  }
  return x;
}

void RequireSoundLines(const MessageLayout& layout, ModelTextMeasure& font, int wrap) {
  const std::u16string text(layout.text());
  const std::vector<bool> starts = CharacterStarts(text);
  const auto& lines = layout.lines();
  Require(!lines.empty(), "no line");
  std::size_t next = 0;  // the first unit no line has taken yet
  int widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const MessageLine& line = lines[i];
    Require(line.start >= next, "lines out of order");
    for (std::size_t u = next; u < line.start; ++u) {
      Require(IsDroppedAtABreak(text, starts, u), "a unit left out that is no blank or break");
    }
    next = line.start + line.length;
    Require(next <= text.size(), "a line past the text");
    const std::u16string_view shown = std::u16string_view(text).substr(line.start, line.length);
    Require(std::none_of(shown.begin(), shown.end(), IsLineBreak), "a line break inside a line");
    Require(starts[line.start], "a line starts inside a character");
    Require(starts[next], "a line ends inside a character");
    const int width = font.DrawnWidth(shown);
    const bool one_character = CharacterCount(text, starts, line.start, next) <= 1;
    Require(one_character || width <= wrap, "a line wider than the wrap width");
    widest = std::max(widest, width);
    if (line.by_character_widths) {
      Require(WidthByCharacterWidths(layout, line) == width,
              "a line drawn by character widths is not as wide as drawn");
    }
    // A line that the wrap width ended: what would have made it longer does
    // not fit.
    if (i + 1 == lines.size()) continue;
    const std::size_t following = lines[i + 1].start;
    std::size_t paragraph_end = next;
    while (paragraph_end < text.size() && !IsLineBreak(text[paragraph_end])) ++paragraph_end;
    if (following > paragraph_end) continue;
    std::size_t longer = following;
    if (following == next) {
      Require(!EndsWithMarker(shown), "a line broken right after a marker");
      if (text[longer] == u'&' && longer + 1 < paragraph_end) ++longer;
      ++longer;
      while (longer < paragraph_end && !starts[longer]) ++longer;
    } else {
      while (longer < paragraph_end && !IsBlank(text[longer])) ++longer;
    }
    while (longer > line.start && IsDroppedAtABreak(text, starts, longer - 1)) --longer;
    Require(
        font.DrawnWidth(std::u16string_view(text).substr(line.start, longer - line.start)) > wrap,
        "a line shorter than it could be");
  }
  for (std::size_t u = next; u < text.size(); ++u) {
    Require(IsDroppedAtABreak(text, starts, u), "a unit left out after the last line");
  }
  Require(layout.widest() == widest, "the message not as wide as its widest line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const int wrap = provider.ConsumeIntegralInRange<int>(-2, 700);
  const int tab_width = provider.ConsumeIntegralInRange<int>(-1, 90);
  const bool font_widths = provider.ConsumeIntegralInRange<int>(0, 7) != 0;
  const auto seed = provider.ConsumeIntegral<std::uint32_t>();
  const std::u16string text = Text(provider);

  ModelTextMeasure font(seed, tab_width, font_widths);
  // Kept from input to input, as a notice laid out again keeps its layout.
  static MessageLayout layouts[3];
  const Measuring ways[] = {Measuring::kByCharacterWidths, Measuring::kByRuns,
                            Measuring::kBySystem};
  for (std::size_t i = 0; i < std::size(ways); ++i) {
    Require(layouts[i].LayOut(font, text, wrap, ways[i]).ok(), "laid out");
  }
  // The layout keeps a wrap width of at least 1.
  RequireSoundLines(layouts[0], font, std::max(1, wrap));
  const char* const differ[] = {nullptr, "by runs, other lines than by character widths",
                                "by halves, other lines than by character widths"};
  for (std::size_t i = 1; i < std::size(ways); ++i) {
    const auto& lines = layouts[0].lines();
    const auto& others = layouts[i].lines();
    Require(lines.size() == others.size(), differ[i]);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      Require(lines[n].start == others[n].start && lines[n].length == others[n].length, differ[i]);
    }
    Require(layouts[0].widest() == layouts[i].widest(), differ[i]);
  }
  return 0;
}
