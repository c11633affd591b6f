// Time left until a deadline, in the whole milliseconds that poll() and libcurl take.
#pragma once

#include <chrono>

#include "service/common/clock.h"

// Rounded up, so a wait never ends just before its deadline; 0 once it has passed.
inline int milliseconds_until(const Deadline& deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.at - deadline.now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}
