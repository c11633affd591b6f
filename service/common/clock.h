// The clock of a query. The module hands the one real clock to the decider and to every
// step it builds; tests hand them a fake one of their own.
#pragma once

#include <chrono>
#include <functional>

using QueryClock = std::chrono::steady_clock;
using QueryTime = QueryClock::time_point;
// A clock is something to read, so that a fake can keep its time in itself.
using ReadClock = std::function<QueryTime()>;

// The machine's steady clock: the module hands it over, a child reads it for itself.
inline QueryTime machine_now() {
  return QueryClock::now();
}

// A deadline and the clock it is read on.
struct Deadline {
  QueryTime at;
  ReadClock now;
};
