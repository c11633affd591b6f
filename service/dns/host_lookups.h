// The lookups of a query's hosts (the PAC URLs', not the script's own: pac/name_lookup.h),
// each in a short child of its own, several in flight at once: a lookup stuck on a silent
// DNS server costs its deadline and nothing more, and none outlives this object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "service/common/address_list.h"
#include "service/common/child_call.h"
#include "service/common/clock.h"
#include "service/common/name_form.h"
#include "service/common/query_steps.h"
#include "service/common/result.h"
#include "service/common/trace.h"

class HostLookups final : public NameResolver {
 public:
  // Each lookup child confines itself first; trace tells when that fails.
  // Deadlines are read on now.
  explicit HostLookups(const Trace& trace, ReadClock now) : trace_(trace), now_(std::move(now)) {}
  HostLookups(const HostLookups&) = delete;
  HostLookups& operator=(const HostLookups&) = delete;

  // Starts looking up host; an absolute name skips the resolver's search list. A host
  // already started is left as it is.
  void start(const std::string& host, NameForm form, QueryTime deadline) override;
  // The addresses of host; else "does not resolve" for a name without one, "no answer
  // from its lookup" for a lookup that ended without a word (its child died or ran out of
  // time) or was never started.
  Result<AddressList> wait(const std::string& host) override;

  // Kills every lookup child without waiting for its end, so that they end side by side;
  // the destructor reaps them.
  void abandon() override;

 private:
  struct Lookup {
    std::unique_ptr<EarlyChild> child;
    QueryTime deadline;
    std::optional<AddressList> addresses;  // once waited for
    bool replied = true;                   // the child said something, if only "no address"
  };
  Trace trace_;
  ReadClock now_;
  std::map<std::string, Lookup> lookups_;
};
