// One automatic proxy query: find a PAC script over its sources, run it, turn its answer
// into a proxy list.
#pragma once

#include <string>

#include "platform/winhttp.h"
#include "service/common/budget.h"
#include "service/common/trace.h"
#include "service/query/steps.h"

struct ProxyQuery {
  std::string url;
  bool detect_by_dhcp = false;
  bool detect_by_dns = false;
  std::string config_url;  // empty: none given
};

struct ProxyAnswer {
  DWORD error;       // ERROR_SUCCESS, or why the query failed
  std::string list;  // "h:p;socks://h:p", empty for DIRECT
};

// The sources in their declared order (DHCP, the DNS candidates nearest first, the
// configuration URL); the first one that gives a script decides, even when the script
// then fails. Every lookup starts with the query, in parallel with the DHCP step; a
// candidate is downloaded once every source before it has failed.
ProxyAnswer find_proxy_for_url(const ProxyQuery& query, const QuerySteps& steps,
                               const QueryBudget& budget, const Trace& trace);
