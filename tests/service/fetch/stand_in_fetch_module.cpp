// Stands in for pac_fetch.so: its "script" is what the loader child handed it, so a test
// sees whether it was loaded at all and which addresses the host was pinned to.
#include "service/fetch/module.h"

extern "C" __attribute__((visibility("default"))) bool proxyscout_fetch_init() {
  return true;
}

extern "C" __attribute__((visibility("default"))) bool proxyscout_fetch_hop(
    const PacFetchHop* hop, PacFetchOutcome* outcome) {
  outcome->status = 200;
  outcome->body = std::string(hop->url) + " " + hop->addresses;
  return true;
}
