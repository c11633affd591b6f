// Downloads of a PAC script for one query.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "service/common/address_list.h"
#include "service/common/child_call.h"
#include "service/common/clock.h"
#include "service/common/pac_download.h"
#include "service/common/trace.h"

// A loader child starts at construction and loads fetch_module (pac_fetch.so, the part
// that links libcurl), so that the load overlaps the DHCP wait and the name lookups; it is
// killed with this object. It confines itself before it loads anything; trace tells when
// that fails.
class PacFetcher {
 public:
  // Deadlines are read on now.
  PacFetcher(const std::string& fetch_module, const std::string& user_agent, const Trace& trace,
             ReadClock now = machine_now);

  // The body of a 200 answer to url, whose host the caller looked up: http or https only, redirects
  // too (at most FETCH_MAX_REDIRECTS, each new host looked up in the loader), never through a
  // proxy, at most PAC_SCRIPT_MAX_BYTES, by the deadline. Not ok on any failure; a child
  // that ends without its report leaves the status 0 and the final URL url.
  PacDownload fetch(const std::string& url, const AddressList& addresses,
                    std::chrono::steady_clock::time_point deadline);

  // Kills the loader once the search is over; its exit overlaps the evaluation, and the
  // destructor reaps it.
  void abandon() { loader_.abandon(); }

 private:
  std::string user_agent_;
  EarlyChild loader_;
};
