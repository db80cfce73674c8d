// The channel between the Linux module and its notice window program
// (tovrel-notice), written once for both sides.
//
// The program is started with the host's process id as its argument (it dies
// with the host). The module sends the request: the title's length in
// decimal, a line break, the title, then the text to the end of the stream.
// The program answers one byte when its window is up and one when the user
// has acknowledged the notice. A program that ends without the second has
// not been acknowledged, whatever ended it; one that ends without a window
// says why with its exit status.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/status.h"

namespace tovrel {

// The program's file name, beside the module.
inline constexpr char kNoticeHelperName[] = "tovrel-notice";

inline constexpr char kWindowUpByte = '1';
inline constexpr char kAcknowledgedByte = '2';

// How the program ends without a window, as its exit status tells the
// module, which says once why no window could be shown.
enum NoticeHelperExit : int {
  kHelperAcknowledged = 0,
  // The display took the connection and closed it during set-up, every time
  // it was tried (an X server that resets as its last client leaves does so
  // for a moment), or failed in another way.
  kHelperDisplayClosed = 2,
  // The request was not whole, or memory ran out.
  kHelperBadRequest = 3,
  // Nothing listens where the environment's display names.
  kHelperNoDisplayServer = 4,
  // The display server refused the connection: it wants an authorization
  // this process does not have.
  kHelperDisplayRefused = 5,
};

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
