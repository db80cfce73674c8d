/*
 * Reads standard input whole into owned bytes, then decodes the title and text as views into those
 * bytes, so both stay valid only while `request.bytes` does and is not appended to.
 */
#include "notice_helper/request.h"

#include <unistd.h>

#include <cerrno>

#include "notice_text/helper_channel.h"

namespace tovrel::helper {
namespace {

Status ReadAll(int fd, OwnedText& bytes) {
  char chunk[65536];
  for (;;) {
    const auto got = ::read(fd, chunk, sizeof chunk);
    // A read interrupted by a signal is retried, not taken as a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::Failed("cannot read the request");
    if (got == 0) return Status::Done();
    if (auto added = bytes.Append({chunk, static_cast<std::size_t>(got)}); !added.ok()) {
      return added;
    }
  }
}

}  // namespace

bool ReadRequest(ReceivedRequest& request) {
  if (!ReadAll(STDIN_FILENO, request.bytes).ok()) return false;
  const auto decoded = DecodeRequest(request.bytes.view());
  if (!decoded.ok()) return false;
  request.title = decoded->title;
  request.text = decoded->text;
  return true;
}

}  // namespace tovrel::helper
