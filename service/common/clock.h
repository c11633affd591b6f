// The clock of a query. The module hands the one real clock to the decider and to every
// step it builds; tests hand them a fake one.
#pragma once

#include <chrono>

using QueryClock = std::chrono::steady_clock;
using QueryTime = QueryClock::time_point;
using ReadClock = QueryTime (*)();

// The machine's steady clock: the only place the service reads it.
inline QueryTime machine_now() {
  return QueryClock::now();
}

// A deadline and the clock it is read on.
struct Deadline {
  QueryTime at;
  ReadClock now = machine_now;
};
