// The request the module sends on standard input (notice/helper_channel.h).
#pragma once

#include <string_view>

#include "base/owned_text.h"

namespace tovrel::helper {

// The request as it came: its bytes, and the title and text within them.
struct ReceivedRequest {
  OwnedText bytes;
  std::string_view title;
  std::string_view text;
};

// Reads standard input to its end and decodes it; false when it could not
// be read whole or is malformed.
bool ReadRequest(ReceivedRequest& request);

}  // namespace tovrel::helper
