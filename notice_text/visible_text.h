// Making an arbitrary 8-bit text safe to show: on a terminal, which would act
// on control characters, and in a window, where they would be invisible.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/owned_text.h"

namespace tovrel {

// How the screen reads bytes from 0x80 up: as UTF-8 (a window; a terminal in
// a UTF-8 locale), or one character per byte, where some of them (0x9B CSI,
// 0x9D OSC, 0x9C ST) are controls.
enum class Charset { kUtf8, kEightBit };

// The character set of a locale named as the C library takes it from the
// environment: the first non-empty of LC_ALL, LC_CTYPE and LANG (each may be
// null). UTF-8 only when that name says so ("C.UTF-8", "de_DE.utf8"); "C",
// "POSIX", none at all and anything else are 8-bit.
Charset CharsetOfLocale(const char* lc_all, const char* lc_ctype, const char* lang);

// The longest form one byte or character of a text takes once made visible.
inline constexpr std::size_t kLongestVisibleForm = 6;

// Makes the start of `text` visible into `out`, as much of it as fits into
// `room` bytes (at least kLongestVisibleForm), and removes what it took from
// `text`. Returns how many bytes it wrote. C0 controls other than newline and
// tab become caret notation ("^[", "^M"), DEL "^?", C1 controls (U+0080-009F)
// and bytes that are not valid UTF-8 "\xNN", and the invisible characters
// that reorder a text or break its lines (U+061C, U+200E-200F, U+2028-202E,
// U+2066-2069) "\uNNNN". Other valid UTF-8 passes through unchanged for
// kUtf8; for kEightBit every byte from 0x80 up is "\xNN".
std::size_t WriteVisibleText(std::string_view& text, Charset charset, char* out, std::size_t room);

// Appends all of `text`, made visible, to `out`. On failure `out` may hold
// part of the text.
Status AppendVisibleText(OwnedText& out, std::string_view text, Charset charset = Charset::kUtf8);

}  // namespace tovrel
