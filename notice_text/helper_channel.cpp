/*
 * A request's head is the title's length in decimal and a newline; the title's bytes follow, and
 * then the text up to the end.
 */
#include "notice_text/helper_channel.h"

#include <charconv>
#include <iterator>
#include <system_error>

namespace tovrel {

RequestHead::RequestHead(std::size_t title_length) {
  // One byte is held back so the newline always fits after the digits.
  char* const end = std::to_chars(std::begin(bytes_), std::end(bytes_) - 1, title_length).ptr;
  *end = '\n';
  size_ = static_cast<std::size_t>(end + 1 - bytes_);
}

Result<Request> DecodeRequest(std::string_view bytes) {
  const Status malformed = Status::Failed("the request is not whole");
  const auto line_end = bytes.find('\n');
  if (line_end == std::string_view::npos || line_end == 0) return malformed;
  std::size_t title_length = 0;
  const auto parsed = std::from_chars(bytes.data(), bytes.data() + line_end, title_length);
  // The head must be digits filling the whole line and must name no more bytes than follow it, so
  // "5\nabc" is refused.
  if (parsed.ec != std::errc() || parsed.ptr != bytes.data() + line_end ||
      title_length > bytes.size() - line_end - 1) {
    return malformed;
  }
  bytes.remove_prefix(line_end + 1);
  const std::string_view title(bytes.data(), title_length);
  bytes.remove_prefix(title_length);
  return Request{title, bytes};
}

}  // namespace tovrel
