// The name lookups a script asks for during one evaluation, made by the service outside
// the evaluation child, which needs no network.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "service/common/address_list.h"
#include "service/common/clock.h"
#include "service/common/trace.h"

class EarlyChild;

// Each lookup runs in a child killed after PAC_LOOKUP_TIMEOUT; all of them together take
// at most PAC_LOOKUP_BUDGET, are at most PAC_LOOKUP_MAX_COUNT and end by the evaluation's
// deadline, so a script that resolves thousands of names still ends in time. Answers are
// kept for the evaluation.
class PacNameLookup {
 public:
  // Each lookup child confines itself first; trace tells when that fails.
  PacNameLookup(QueryTime deadline, const Trace& trace, ReadClock now);
  ~PacNameLookup();
  PacNameLookup(const PacNameLookup&) = delete;
  PacNameLookup& operator=(const PacNameLookup&) = delete;

  // Every address of name as the system resolver gives them (the hosts file, the search
  // list for a short name), in its order; empty when it does not resolve in time or the
  // budget is spent.
  AddressList resolve(const std::string& name);
  // Whether the budget is spent: from then on every name fails at once.
  bool spent() const;
  // For the trace: the lookups made so far and the time they took.
  int lookups() const { return lookups_; }
  QueryClock::duration time_spent() const { return spent_; }

 private:
  QueryTime deadline_;
  ReadClock now_;
  Trace trace_;
  QueryClock::duration spent_{};
  int lookups_ = 0;
  std::unique_ptr<EarlyChild> child_;
  std::map<std::string, AddressList> answers_;
};
