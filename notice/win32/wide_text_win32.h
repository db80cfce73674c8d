// A host text as the W functions take it: UTF-16, converted once from the
// process's ANSI code page (the host's texts are in it, UTF-8 included).
#pragma once

#include <windows.h>

#include <climits>
#include <string_view>

#include "base/owned.h"

namespace tovrel {

class WideText {
 public:
  static Result<WideText> FromAnsi(std::string_view text) {
    if (text.size() > INT_MAX / 2) return OutOfMemory();
    Result<WideText> wide;
    const int length = text.empty()
                           ? 0
                           : ::MultiByteToWideChar(CP_ACP, 0, text.data(),
                                                   static_cast<int>(text.size()), nullptr, 0);
    if (auto room = wide->units_.Resize(static_cast<std::size_t>(length) + 1); !room.ok()) {
      return room;
    }
    if (length > 0) {
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide->units_[0],
                            length);
    }
    return wide;
  }

  std::wstring_view view() const { return {units_.begin(), units_.size() - 1}; }
  const wchar_t* c_str() const { return units_.begin(); }

 private:
  Array<wchar_t> units_;  // ends with a zero unit
};

}  // namespace tovrel
