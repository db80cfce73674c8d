// The module's small vocabulary for work that can fail without exceptions:
// Status and Result carry a failure out of the step that met it; Array and
// OwnedText own memory from the module's heap. Nothing here throws, and
// nothing uses the C++ runtime's allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

#include "heap.h"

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

// A value, or the failed Status that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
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

// A growable array of plain values (handles, positions, bytes) in one block
// from the module's heap.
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

  // Grows with zeroed items, or drops items from the end.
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
  T* data() { return items_; }
  const T* data() const { return items_; }
  T& operator[](std::size_t index) { return items_[index]; }
  const T& operator[](std::size_t index) const { return items_[index]; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

 private:
  // At least `needed` items of room, doubling so that appends stay linear.
  Status Grow(std::size_t needed) {
    if (needed <= capacity_) return Status::Done();
    const std::size_t doubled = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : 2 * capacity_;
    return Reserve(needed > doubled ? needed : (doubled < 8 ? 8 : doubled));
  }

  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A text the module owns. Its storage always holds a zero byte after the
// text, so that it can go to a system call as it stands.
class OwnedText {
 public:
  constexpr OwnedText() = default;

  static Result<OwnedText> Copy(std::string_view text) {
    OwnedText copy;
    if (auto copied = copy.Append(text); !copied.ok()) return copied;
    return copy;
  }

  // Room for a text of `length` bytes without another allocation.
  Status Reserve(std::size_t length) {
    if (length == SIZE_MAX) return OutOfMemory();
    return bytes_.Reserve(length + 1);
  }

  Status Append(std::string_view text) {
    if (text.empty()) return Status::Done();
    const std::size_t length = size();
    if (text.size() >= SIZE_MAX - length) return OutOfMemory();
    // The new bytes are zeroed: the one after the text is its terminator.
    if (auto room = bytes_.Resize(length + text.size() + 1); !room.ok()) return room;
    std::memcpy(bytes_.data() + length, text.data(), text.size());
    return Status::Done();
  }

  // Makes the text `length` bytes long: zero bytes are added, or bytes are
  // dropped from the end.
  Status Resize(std::size_t length) {
    if (length == SIZE_MAX) return OutOfMemory();
    if (auto room = bytes_.Resize(length + 1); !room.ok()) return room;
    bytes_[length] = '\0';
    return Status::Done();
  }

  std::size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
  bool empty() const { return size() == 0; }
  // Writable bytes; only as many as size() says, and only when not empty.
  char* data() { return bytes_.data(); }
  const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
  std::string_view view() const { return {c_str(), size()}; }

 private:
  Array<char> bytes_;
};

// The pieces run together into one text, made in a single allocation.
inline Result<OwnedText> JoinedText(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (auto piece : pieces) {
    if (piece.size() > SIZE_MAX - 1 - length) return OutOfMemory();
    length += piece.size();
  }
  OwnedText text;
  if (auto room = text.Reserve(length); !room.ok()) return room;
  for (auto piece : pieces) {
    if (auto appended = text.Append(piece); !appended.ok()) return appended;
  }
  return text;
}

}  // namespace tovrel
