// The visible form of any host bytes, for a UTF-8 screen and an 8-bit one:
// nothing a terminal acts on survives (C0 controls but line break and tab,
// DEL, C1 controls; on an 8-bit screen no byte from 0x80 up at all), what
// is left is valid UTF-8, and making it visible a piece at a time, in any
// room, gives the same bytes as making it visible whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "notice_text/visible_text.h"

namespace {

void Require(bool promise, const char* what) {
  if (!promise) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// Valid UTF-8 with no C0 control but line break and tab, no DEL and no C1
// control; `eight_bit`: no byte from 0x80 up.
void RequireSafe(std::string_view shown, bool eight_bit) {
  for (std::size_t at = 0; at < shown.size();) {
    const auto byte = static_cast<unsigned char>(shown[at]);
    if (byte < 0x80) {
      Require(byte >= 0x20 || byte == '\n' || byte == '\t', "a C0 control shown raw");
      Require(byte != 0x7f, "DEL shown raw");
      ++at;
      continue;
    }
    Require(!eight_bit, "a byte from 0x80 up on an 8-bit screen");
    const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
    Require(length != 0 && at + length <= shown.size(), "invalid UTF-8 shown");
    for (std::size_t i = 1; i < length; ++i) {
      Require((static_cast<unsigned char>(shown[at + i]) & 0xc0) == 0x80, "invalid UTF-8 shown");
    }
    Require(!(byte == 0xc2 && static_cast<unsigned char>(shown[at + 1]) < 0xa0),
            "a C1 control shown raw");
    at += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::size_t room = provider.ConsumeIntegralInRange<std::size_t>(
      tovrel::kLongestVisibleForm, 4 * tovrel::kLongestVisibleForm);
  const std::string text = provider.ConsumeRemainingBytesAsString();
  for (const auto charset : {tovrel::Charset::kUtf8, tovrel::Charset::kEightBit}) {
    tovrel::OwnedText whole;
    Require(tovrel::AppendVisibleText(whole, text, charset).ok(), "made visible");
    RequireSafe(whole.view(), charset == tovrel::Charset::kEightBit);

    std::string pieces;
    std::string_view rest = text;
    std::string buffer(room, '\0');
    while (!rest.empty()) {
      const std::size_t before = rest.size();
      const std::size_t written = tovrel::WriteVisibleText(rest, charset, buffer.data(), room);
      Require(written <= room, "wrote past its room");
      Require(rest.size() < before, "a piece made no progress");
      pieces.append(buffer.data(), written);
    }
    Require(pieces == whole.view(), "pieces differ from the whole");
  }
  return 0;
}
