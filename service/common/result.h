// What a function that can fail with a reason gives back: its value, or why there is
// none. Where no reason is needed the service uses std::optional instead.
#pragma once

#include <optional>
#include <string>
#include <utility>

// Why a function has no value to give, for the trace.
struct Failure {
  std::string reason;
};

// The value of a function whose success is all it has to give.
struct Done {};

template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Failure failure) : reason_(std::move(failure.reason)) {}

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Why there is no value; empty when there is one.
  const std::string& reason() const { return reason_; }

 private:
  std::optional<T> value_;
  std::string reason_;
};
