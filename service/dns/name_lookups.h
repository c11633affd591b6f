// Name lookups of a query, each in a short child of its own, several in flight at once:
// a lookup stuck on a silent DNS server costs its deadline and nothing more, and none
// outlives this object.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "service/common/address_list.h"
#include "service/common/child_call.h"
#include "service/common/clock.h"
#include "service/common/name_form.h"
#include "service/common/trace.h"

class NameLookups {
 public:
  // Each lookup child confines itself first; trace tells when that fails.
  // Deadlines are read on now.
  explicit NameLookups(const Trace& trace, ReadClock now) : trace_(trace), now_(std::move(now)) {}
  NameLookups(const NameLookups&) = delete;
  NameLookups& operator=(const NameLookups&) = delete;

  // Starts looking up host; an absolute name skips the resolver's search list. A host
  // already started is left as it is.
  void start(const std::string& host, NameForm form, QueryTime deadline);
  // Empty when host does not resolve by its deadline or was never started.
  AddressList wait(const std::string& host);
  // After wait: false when the lookup ended without an answer (its child died or ran out
  // of time), true for an address or a name without one.
  bool answered(const std::string& host) const;

  // Kills every lookup child without waiting for its end, so that they end side by side;
  // the destructor reaps them.
  void abandon();

 private:
  struct Lookup {
    std::unique_ptr<EarlyChild> child;
    QueryTime deadline;
    std::optional<AddressList> addresses;  // once waited for
    bool answered = true;
  };
  Trace trace_;
  ReadClock now_;
  std::map<std::string, Lookup> lookups_;
};
