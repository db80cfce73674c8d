// The module's small vocabulary for work that can fail without exceptions:
// Status and Result carry a failure out of the step that met it; Array and
// OwnedText own memory from the module's heap. Nothing here throws, and
// nothing uses the C++ runtime's allocator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/heap.h"

namespace tovrel {

// How a step ended: done, or failed for a reason. The reason is a fixed text,
// so that failing needs no memory.
class [[nodiscard]] Status {
 public:
  static constexpr Status Done() { return Status(nullptr); }
  static constexpr Status Failed(const char* reason) { return Status(reason); }

  constexpr bool ok() const { return reason_ == nullptr; }
  constexpr const char* reason() const { return reason_; }

 private:
  constexpr explicit Status(const char* reason) : reason_(reason) {}
  const char* reason_;
};

constexpr Status OutOfMemory() {
  return Status::Failed("out of memory");
}

// How much room to grow to for at least `needed`: at least double what there
// is, so that appending one by one stays linear.
constexpr std::size_t GrownCapacity(std::size_t capacity, std::size_t needed) {
  const std::size_t doubled = capacity > SIZE_MAX / 4 ? SIZE_MAX / 2 : 2 * capacity;
  return std::max({needed, doubled, std::size_t{8}});
}

// A value, or the failed Status that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
  // A default value, to be filled in place.
  Result() = default;
  Result(T value) : value_(std::move(value)) {}
  Result(Status failure) : failure_(failure) {}

  bool ok() const { return failure_.ok(); }
  Status status() const { return failure_; }

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
  Status failure_ = Status::Done();
};

// A growable array of plain values (handles, positions) in one block from the
// module's heap.
template <typename T>
class Array {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "Array holds plain values only");

 public:
  constexpr Array() = default;
  Array(Array&& other) noexcept
      : items_(std::exchange(other.items_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  Array& operator=(Array&& other) noexcept {
    if (this != &other) {
      ReleaseBlock(items_);
      items_ = std::exchange(other.items_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~Array() { ReleaseBlock(items_); }

  // Room for exactly `capacity` items in all; never shrinks.
  Status Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return Status::Done();
    if (capacity > SIZE_MAX / sizeof(T)) return OutOfMemory();
    auto* items = static_cast<T*>(AllocateBlock(capacity * sizeof(T)));
    if (items == nullptr) return OutOfMemory();
    if (size_ != 0) std::memcpy(items, items_, size_ * sizeof(T));
    ReleaseBlock(items_);
    items_ = items;
    capacity_ = capacity;
    return Status::Done();
  }

  Status Append(const T& item) {
    if (auto room = Grow(size_ + 1); !room.ok()) return room;
    items_[size_++] = item;
    return Status::Done();
  }

  // Makes the array `size` items long: zero items are added, or items are
  // dropped from the end.
  Status Resize(std::size_t size) {
    if (auto room = Grow(size); !room.ok()) return room;
    if (size > size_)
      std::memset(static_cast<void*>(items_ + size_), 0, (size - size_) * sizeof(T));
    size_ = size;
    return Status::Done();
  }

  void Clear() { size_ = 0; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t index) { return items_[index]; }
  const T& operator[](std::size_t index) const { return items_[index]; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

 private:
  Status Grow(std::size_t needed) {
    return needed <= capacity_ ? Status::Done() : Reserve(GrownCapacity(capacity_, needed));
  }

  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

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

// The pieces run together into one text, made in a single allocation.
inline Result<OwnedText> JoinedText(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (auto piece : pieces) {
    if (piece.size() > SIZE_MAX - 1 - length) return OutOfMemory();
    length += piece.size();
  }
  Result<OwnedText> text;  // made in place: the caller's object
  if (auto room = text->Reserve(length); !room.ok()) return room;
  for (auto piece : pieces) {
    if (auto appended = text->Append(piece); !appended.ok()) return appended;
  }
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
