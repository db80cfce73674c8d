// The channel between the Linux module and its notice window program
// (tovrel-notice), written once for both sides.
//
// The module sends the request: the title's length in decimal, a line
// break, the title, then the text to the end of the stream. The program
// answers one byte when its window is up and one when the user has
// acknowledged the notice. A program that ends without the second has not
// been acknowledged, whatever ended it.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/status.h"

namespace tovrel {

inline constexpr char kWindowUpByte = '1';
inline constexpr char kAcknowledgedByte = '2';

// What goes before the title: its length and a line break.
class RequestHead {
 public:
  explicit RequestHead(std::size_t title_length);
  std::string_view view() const { return {bytes_, size_}; }

 private:
  char bytes_[24];
  std::size_t size_ = 0;
};

struct Request {
  std::string_view title;
  std::string_view text;
};

// The title and text of a whole request, within `bytes`; fails when the
// head is malformed or announces more title than there is.
Result<Request> DecodeRequest(std::string_view bytes);

}  // namespace tovrel
