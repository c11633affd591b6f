// Download of a PAC script.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "service/common/child_call.h"
#include "service/common/trace.h"

// Downloads for one query. A loader child starts at construction and loads fetch_module
// (pac_fetch.so, the part that links libcurl), so that the load overlaps the DHCP wait and
// the name lookups; it is killed with this object. Both children are confined before
// they touch the network; trace tells when that fails.
class PacFetcher {
 public:
  explicit PacFetcher(const std::string& fetch_module, Trace trace = {});

  // The body of a 200 answer to url: http or https only, redirects too (at most
  // FETCH_MAX_REDIRECTS), never through a proxy, at most PAC_SCRIPT_MAX_BYTES. The host
  // is looked up first in a short child of its own, killed at the deadline, so no lookup
  // stuck on a silent DNS server outlives the call and a name that does not resolve fails
  // at once; the loader then gets the URL with the addresses to pin. on_resolved runs once
  // the name resolved, before the download. nullopt on any failure.
  std::optional<std::string> fetch(const std::string& url, const std::string& user_agent,
                                   std::chrono::steady_clock::time_point deadline,
                                   const std::function<void()>& on_resolved = {});

  // Kills the loader once the search is over; its exit overlaps the evaluation, and the
  // destructor reaps it.
  void abandon() { loader_.abandon(); }

 private:
  Trace trace_;
  EarlyChild loader_;
};

// One download with a loader of its own.
std::optional<std::string> fetch_pac_script(const std::string& fetch_module, const std::string& url,
                                            const std::string& user_agent,
                                            std::chrono::steady_clock::time_point deadline,
                                            Trace trace = {});
