#include "notice_text/visible_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

char* PutHexEscape(char* out, std::uint8_t byte) {
  *out++ = '\\';
  *out++ = 'x';
  *out++ = kHexDigits[byte >> 4];
  *out++ = kHexDigits[byte & 0xf];
  return out;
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

char* PutCodePointEscape(char* out, std::uint32_t code_point) {
  *out++ = '\\';
  *out++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHexDigits[code_point >> shift & 0xf];
  return out;
}

// Whether a locale's name gives UTF-8 as its character set: the part after
// the full stop and before any "@", compared as the C library compares it,
// ignoring case and everything but letters and digits.
bool NamesUtf8(std::string_view name) {
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  // Built from parts rather than with substr, which may throw.
  std::string_view codeset(name.data() + dot + 1, name.size() - dot - 1);
  codeset = {codeset.data(), std::min(codeset.size(), codeset.find('@'))};
  constexpr std::string_view kUtf8 = "utf8";
  std::size_t matched = 0;
  for (const char c : codeset) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    if (!((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))) continue;
    if (matched == kUtf8.size() || lower != kUtf8[matched]) return false;
    ++matched;
  }
  return matched == kUtf8.size();
}

}  // namespace

Charset CharsetOfLocale(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (name != nullptr && *name != '\0') {
      return NamesUtf8(name) ? Charset::kUtf8 : Charset::kEightBit;
    }
  }
  return Charset::kEightBit;
}

std::size_t WriteVisibleText(std::string_view& text, Charset charset, char* out, std::size_t room) {
  char* const start = out;
  char* const end = out + room;
  while (!text.empty() && end - out >= static_cast<std::ptrdiff_t>(kLongestVisibleForm)) {
    const auto byte = static_cast<std::uint8_t>(text.front());
    std::size_t consumed = 1;
    if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7f)) {
      *out++ = static_cast<char>(byte);
    } else if (byte < 0x20) {
      *out++ = '^';
      *out++ = static_cast<char>(byte + '@');
    } else if (byte == 0x7f) {
      *out++ = '^';
      *out++ = '?';
    } else if (const auto length = charset == Charset::kUtf8 ? Utf8SequenceLength(text) : 0;
               length != 0 && !(byte == 0xc2 && static_cast<std::uint8_t>(text[1]) < 0xa0)) {
      const std::string_view sequence = text.substr(0, length);
      if (length < 4 && IsLayoutControl(CodePoint(sequence))) {
        out = PutCodePointEscape(out, CodePoint(sequence));
      } else {
        std::memcpy(out, sequence.data(), length);
        out += length;
      }
      consumed = length;
    } else {
      out = PutHexEscape(out, byte);
    }
    text.remove_prefix(consumed);
  }
  return static_cast<std::size_t>(out - start);
}

Status AppendVisibleText(OwnedText& out, std::string_view text, Charset charset) {
  if (auto room = out.Reserve(out.size() + text.size()); !room.ok()) return room;
  char visible[4096];
  while (!text.empty()) {
    const std::size_t written = WriteVisibleText(text, charset, visible, sizeof visible);
    if (auto appended = out.Append({visible, written}); !appended.ok()) return appended;
  }
  return Status::Done();
}

}  // namespace tovrel
