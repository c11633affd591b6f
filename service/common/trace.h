// The trace of a query's steps, for a person finding out why discovery failed. Off
// unless PROXYSCOUT_TRACE=1; then one line per event on standard error:
//   proxyscout-trace +1.1 ms dhcp eth0: ACK from 10.0.0.1, option 252 "http://..."
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "service/common/clock.h"

// The part of the service a trace line is of; the line starts with its name.
enum class TraceStep { QUERY, DHCP, DNS, FETCH, PAC, CHILD, CONFINE };

class Trace {
 public:
  // Off: every event is dropped.
  Trace() = default;
  // On, to fd, each line stamped by now with the time since start. A forked child keeps
  // writing to the same fd.
  Trace(int fd, ReadClock now, QueryTime start) : fd_(fd), now_(std::move(now)), start_(start) {}
  // The same, its times counted from now.
  Trace(int fd, ReadClock now) : Trace(fd, now, now()) {}

  // On, to standard error, when the environment asks for it; stamped by now.
  static Trace from_environment(const ReadClock& now);

  bool enabled() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // One line, written with one write so lines of several processes do not interleave.
  void event(TraceStep step, std::string_view text) const;

 private:
  int fd_ = -1;
  ReadClock now_;
  QueryTime start_{};
};

// Text from the network as a trace line may show it: passwords masked, control bytes
// escaped, as the report lines show them.
std::string trace_shown(std::string_view text);
// The same, quoted.
std::string trace_quote(std::string_view text);
