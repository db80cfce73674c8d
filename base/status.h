// Failures as values: Status says how a step ended, Result carries a value
// or the failure that kept it from being made.
#pragma once

#include <utility>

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

}  // namespace tovrel
