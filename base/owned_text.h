// Texts the module owns, from its heap, always followed by a zero byte; a
// text run together from pieces; a text read from the system whose length
// is known only once it has been read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "base/heap.h"
#include "base/status.h"

namespace tovrel {

// A text the module owns. Its storage always holds a zero byte after the
// text, so that it can go to a system call as it stands. Short texts (the
// result text among them) live inside the object and take no heap block.
class OwnedText {
 public:
  constexpr OwnedText() = default;
  OwnedText(OwnedText&& other) noexcept { TakeFrom(other); }
  OwnedText& operator=(OwnedText&& other) noexcept {
    if (this != &other) {
      ReleaseBlock(heap_);
      TakeFrom(other);
    }
    return *this;
  }
  ~OwnedText() { ReleaseBlock(heap_); }

  static Result<OwnedText> Copy(std::string_view text) {
    OwnedText copy;
    if (auto copied = copy.Append(text); !copied.ok()) return copied;
    return copy;
  }

  // Room for a text of `length` bytes in all without another allocation.
  Status Reserve(std::size_t length) {
    if (length <= capacity_) return Status::Done();
    if (length == SIZE_MAX) return OutOfMemory();
    auto* block = static_cast<char*>(AllocateBlock(length + 1));
    if (block == nullptr) return OutOfMemory();
    std::memcpy(block, c_str(), size_ + 1);
    ReleaseBlock(heap_);
    heap_ = block;
    capacity_ = length;
    return Status::Done();
  }

  Status Append(std::string_view text) {
    if (text.size() > SIZE_MAX - 1 - size_) return OutOfMemory();
    if (auto room = Grow(size_ + text.size()); !room.ok()) return room;
    if (!text.empty()) std::memcpy(data() + size_, text.data(), text.size());
    size_ += text.size();
    data()[size_] = '\0';
    return Status::Done();
  }

  // Makes the text `length` bytes long: zero bytes are added, or bytes are
  // dropped from the end.
  Status Resize(std::size_t length) {
    if (auto room = Grow(length); !room.ok()) return room;
    if (length > size_) std::memset(data() + size_, 0, length - size_);
    size_ = length;
    data()[size_] = '\0';
    return Status::Done();
  }

  // Empties the text and keeps its room.
  void Clear() {
    size_ = 0;
    data()[0] = '\0';
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Writable bytes: as many as size() says.
  char* data() { return heap_ != nullptr ? heap_ : inline_; }
  const char* c_str() const { return heap_ != nullptr ? heap_ : inline_; }
  std::string_view view() const { return {c_str(), size_}; }

 private:
  friend Result<OwnedText> JoinedText(std::initializer_list<std::string_view> pieces);

  static constexpr std::size_t kInlineLength = 15;

  Status Grow(std::size_t length) {
    return length <= capacity_ ? Status::Done() : Reserve(GrownCapacity(capacity_, length));
  }

  void TakeFrom(OwnedText& other) noexcept {
    heap_ = std::exchange(other.heap_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, kInlineLength);
    if (heap_ == nullptr) std::memcpy(inline_, other.inline_, size_ + 1);
    other.inline_[0] = '\0';
  }

  char* heap_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInlineLength;  // bytes before the zero byte
  char inline_[kInlineLength + 1] = {};
};

// The pieces run together into one text, made in a single allocation. Every
// entry point forms its notice text here, so the pieces are copied straight
// into the room reserved for them.
inline Result<OwnedText> JoinedText(std::initializer_list<std::string_view> pieces) {
  // Made in place, the caller's object: every way out returns this one.
  Result<OwnedText> text;
  std::size_t length = 0;
  for (auto piece : pieces) {
    if (piece.size() > SIZE_MAX - 1 - length) {
      text = OutOfMemory();
      return text;
    }
    length += piece.size();
  }
  // A fresh text: its room is taken, nothing is copied into it.
  if (length > text->capacity_) {
    text->heap_ = static_cast<char*>(AllocateBlock(length + 1));
    if (text->heap_ == nullptr) {
      text = OutOfMemory();
      return text;
    }
    text->capacity_ = length;
  }
  char* at = text->data();
  for (auto piece : pieces) {
    if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  }
  *at = '\0';
  text->size_ = length;
  return text;
}

// A text whose length is known only once it has been read, such as a path
// from the system. `fill(buffer, room)` writes at most `room` bytes and
// returns how many it wrote: `room` itself when the text may go on, and 0 or
// less when there is no text (the result is then empty). The room doubles
// until the whole text fits.
template <typename Fill>
Result<OwnedText> ReadWholeText(std::size_t first_room, Fill fill) {
  Result<OwnedText> text;
  for (std::size_t room = first_room;; room = GrownCapacity(room, room + 1)) {
    if (auto grown = text->Resize(room); !grown.ok()) return grown;
    const auto length = fill(text->data(), room);
    if (length <= 0) return OwnedText{};
    if (static_cast<std::size_t>(length) < room) {
      if (auto cut = text->Resize(static_cast<std::size_t>(length)); !cut.ok()) return cut;
      return text;
    }
  }
}

}  // namespace tovrel
