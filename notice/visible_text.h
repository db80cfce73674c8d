// Making an arbitrary 8-bit text safe to show: on a terminal, which would act
// on control characters, and in a window, where they would be invisible.
#pragma once

#include <string_view>

#include "base/owned_text.h"

namespace tovrel {

// Appends `text` to `out` with everything a terminal would act on made
// visible: C0 controls other than newline and tab in caret notation ("^[",
// "^M"), DEL as "^?", C1 controls and bytes that are not valid UTF-8 as
// "\xNN", and the invisible characters that reorder a text or break its lines
// (U+061C, U+200E-200F, U+2028-202E, U+2066-2069) as "\uNNNN". Other valid
// UTF-8 passes through unchanged. On failure `out` may hold part of the text.
Status AppendVisibleText(OwnedText& out, std::string_view text);

}  // namespace tovrel
