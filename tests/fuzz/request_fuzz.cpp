// The notice window program's request decoder, on any bytes: it never reads
// outside them, and a request made by the encoder decodes to exactly the
// title and text it was made from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "notice_text/helper_channel.h"

namespace {

void Require(bool promise, const char* what) {
  if (!promise) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

bool Within(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = tovrel::DecodeRequest(bytes); decoded.ok()) {
    Require(Within(decoded->title, bytes) && Within(decoded->text, bytes),
            "parts within the bytes");
    Require(decoded->title.size() + decoded->text.size() < bytes.size(), "a head before them");
  }

  FuzzedDataProvider provider(data, size);
  const std::string title = provider.ConsumeRandomLengthString();
  const std::string text = provider.ConsumeRemainingBytesAsString();
  const tovrel::RequestHead head{title.size()};
  const std::string request = std::string(head.view()) + title + text;
  const auto decoded = tovrel::DecodeRequest(request);
  Require(decoded.ok(), "an encoded request decodes");
  Require(decoded->title == title && decoded->text == text, "the same title and text come back");
  return 0;
}
