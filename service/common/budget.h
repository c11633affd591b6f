// The one place where a query's budget becomes the deadline of each step, and each
// step's deadline the waits inside it.
#pragma once

#include <algorithm>

#include "service/common/clock.h"
#include "service/common/limits.h"

class QueryBudget {
 public:
  QueryBudget(QueryTime start, QueryClock::duration total) : start_(start), end_(start + total) {}

  QueryTime start() const { return start_; }
  QueryTime end() const { return end_; }
  // The search for a script leaves the evaluation at least its least wall time, so a
  // script found late still gets that.
  QueryTime search_end() const { return end_ - EVAL_WALL_TIME; }
  QueryTime dhcp_until(QueryTime now) const { return before_search_end(now + DHCP_STEP_LIMIT); }
  QueryTime lookup_until(QueryTime now) const { return before_search_end(now + LOOKUP_TIMEOUT); }
  QueryTime fetch_until(QueryTime now) const { return before_search_end(now + FETCH_TIMEOUT); }
  // The evaluation has what the query has left: a heavy script on a busy machine is
  // bounded by the whole budget, not by a fixed share of it.
  QueryTime evaluation_until(QueryTime) const { return end_; }

 private:
  QueryTime before_search_end(QueryTime wanted) const {
    return wanted < search_end() ? wanted : search_end();
  }

  QueryTime start_;
  QueryTime end_;
};

// The DHCP step: its INFORM round, then each lease source, within the step's deadline.
inline QueryTime inform_until(QueryTime now, QueryTime step_deadline) {
  return std::min(step_deadline, now + DHCP_WAIT);
}
inline QueryTime lease_source_until(QueryTime now, QueryTime step_deadline) {
  return std::min(step_deadline, now + LEASE_SOURCE_WAIT);
}
// One repeat of the INFORMs halfway covers a lost datagram without keeping anyone
// waiting longer.
inline QueryTime inform_repeat_at(QueryTime now, QueryTime round_end) {
  return now + (round_end - now) / 2;
}
// After a first ACK without option 252: a server further away answers later by up to
// about half the round trip the nearer one took.
inline QueryClock::duration second_server_listen(QueryClock::duration least,
                                                 QueryClock::duration round_trip) {
  return std::max(least, round_trip / 2);
}

// libcurl's own end of a transfer, before the parent's kill at the end of `left`.
inline std::chrono::milliseconds fetch_transfer_time(std::chrono::milliseconds left) {
  return left - std::min<std::chrono::milliseconds>(left / 4, FETCH_STOP_MARGIN);
}
// The connect of a download, within the whole transfer's time.
inline std::chrono::milliseconds fetch_connect_wait(std::chrono::milliseconds transfer) {
  return std::min(transfer, FETCH_CONNECT_TIMEOUT);
}

// The engine's own end of a script, before the parent's kill at the end of `left`.
inline QueryClock::duration script_run_time(QueryClock::duration left) {
  return left - std::min<QueryClock::duration>(left / 4, EVAL_STOP_MARGIN);
}
// One name lookup of a script: its own limit, what the evaluation's lookups have left,
// the evaluation's deadline.
inline QueryTime pac_lookup_until(QueryTime start, QueryClock::duration spent,
                                  QueryTime evaluation_deadline) {
  return std::min(
      {start + PAC_LOOKUP_TIMEOUT, start + (PAC_LOOKUP_BUDGET - spent), evaluation_deadline});
}
