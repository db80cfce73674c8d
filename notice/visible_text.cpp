#include "notice/visible_text.h"

#include <cstdint>

namespace tovrel {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when
// it is not one (overlong forms, surrogates and values past U+10FFFF are not).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

Status AppendHexEscape(OwnedText& out, std::uint8_t byte) {
  const char escape[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
  return out.Append({escape, sizeof escape});
}

// The code point of a well-formed sequence of two or three bytes.
std::uint32_t CodePoint(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(sequence[i]) & 0xff; };
  if (sequence.size() == 2) return (byte(0) & 0x1f) << 6 | (byte(1) & 0x3f);
  return (byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
}

// Characters that are invisible yet change how the text around them is
// shown: they reorder it (the directional marks, embeddings, overrides and
// isolates) or break it into lines and paragraphs where the text has no line
// break. Shown as what they are, a text cannot disguise itself.
bool IsLayoutControl(std::uint32_t code_point) {
  return code_point == 0x061c || code_point == 0x200e || code_point == 0x200f ||
         (code_point >= 0x2028 && code_point <= 0x202e) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

Status AppendCodePointEscape(OwnedText& out, std::uint32_t code_point) {
  const char escape[] = {'\\',
                         'u',
                         kHexDigits[code_point >> 12 & 0xf],
                         kHexDigits[code_point >> 8 & 0xf],
                         kHexDigits[code_point >> 4 & 0xf],
                         kHexDigits[code_point & 0xf]};
  return out.Append({escape, sizeof escape});
}

}  // namespace

Status AppendVisibleText(OwnedText& out, std::string_view text) {
  if (auto room = out.Reserve(out.size() + text.size()); !room.ok()) return room;
  while (!text.empty()) {
    const auto byte = static_cast<std::uint8_t>(text.front());
    std::size_t consumed = 1;
    Status appended = Status::Done();
    if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7f)) {
      appended = out.Append({text.data(), 1});
    } else if (byte < 0x20) {
      const char caret[] = {'^', static_cast<char>(byte + '@')};
      appended = out.Append({caret, sizeof caret});
    } else if (byte == 0x7f) {
      appended = out.Append("^?");
    } else if (const auto length = Utf8SequenceLength(text);
               length != 0 && !(byte == 0xc2 && static_cast<std::uint8_t>(text[1]) < 0xa0)) {
      const std::string_view sequence = text.substr(0, length);
      if (length < 4 && IsLayoutControl(CodePoint(sequence))) {
        appended = AppendCodePointEscape(out, CodePoint(sequence));
      } else {
        appended = out.Append(sequence);
      }
      consumed = length;
    } else {
      appended = AppendHexEscape(out, byte);
    }
    if (!appended.ok()) return appended;
    text.remove_prefix(consumed);
  }
  return Status::Done();
}

}  // namespace tovrel
