// A text as the W functions take it: UTF-16, converted once from the
// process's ANSI code page (the host's texts are in it, UTF-8 included), or
// from UTF-8 (the title).
#pragma once

#include <windows.h>

#include <climits>
#include <string_view>

#include "base/array.h"

namespace tovrel {

class WideText {
 public:
  static Result<WideText> FromAnsi(std::string_view text) { return From(text, CP_ACP); }

  static Result<WideText> From(std::string_view text, UINT code_page) {
    if (text.size() > INT_MAX / 2) return OutOfMemory();
    // No code page gives more UTF-16 units than it has bytes: one pass
    // into room for as many, or a second pass that counts where one would.
    const auto size = static_cast<int>(text.size());
    Result<WideText> wide;
    if (auto room = wide->units_.Resize(text.size() + 1); !room.ok()) return room;
    int length =
        size == 0 ? 0
                  : ::MultiByteToWideChar(code_page, 0, text.data(), size, &wide->units_[0], size);
    if (length == 0 && size != 0) {
      length = ::MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
      if (auto room = wide->units_.Resize(static_cast<std::size_t>(length) + 1); !room.ok()) {
        return room;
      }
      ::MultiByteToWideChar(code_page, 0, text.data(), size, &wide->units_[0], length);
    }
    if (auto cut = wide->units_.Resize(static_cast<std::size_t>(length) + 1); !cut.ok()) {
      return cut;
    }
    wide->units_[static_cast<std::size_t>(length)] = L'\0';
    return wide;
  }

  std::wstring_view view() const { return {units_.begin(), units_.size() - 1}; }
  const wchar_t* c_str() const { return units_.begin(); }

 private:
  Array<wchar_t> units_;  // ends with a zero unit
};

}  // namespace tovrel
