// The clock of a query. The module hands the one real clock to the decider and to every
// step it builds; tests hand them a fake one of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

using QueryClock = std::chrono::steady_clock;
using QueryTime = QueryClock::time_point;
// A clock is something to read, so that a fake can keep its time in itself.
using ReadClock = std::function<QueryTime()>;

// The machine's steady clock: the module hands it over, a child reads it for itself.
inline QueryTime machine_now() {
  return QueryClock::now();
}

// An instant as it crosses to a child or a module: nanoseconds since the steady clock's
// epoch, which the child's clock shares with the parent's. Every request carries its time so.
using QueryTimeCode = std::int64_t;

inline QueryTimeCode encode_query_time(QueryTime at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

inline QueryTime decode_query_time(QueryTimeCode code) {
  return QueryTime{
      std::chrono::duration_cast<QueryClock::duration>(std::chrono::nanoseconds(code))};
}

// A deadline and the clock it is read on.
struct Deadline {
  QueryTime at;
  ReadClock now;
};
