// A growable array of plain values in one block from the module's heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/heap.h"
#include "base/status.h"

namespace tovrel {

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

}  // namespace tovrel
