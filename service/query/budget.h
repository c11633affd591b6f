// The one place where a query's budget becomes the deadline of each step.
#pragma once

#include "service/common/limits.h"
#include "service/query/steps.h"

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
