// One automatic proxy query as WinHTTP makes it: discover one PAC URL, download it, run
// it, and hand on the HTTP proxies of its answer.
#pragma once

#include <optional>
#include <string>

#include "platform/winhttp.h"
#include "service/common/budget.h"
#include "service/common/clock.h"
#include "service/common/query_steps.h"
#include "service/common/trace.h"

struct ProxyQuery {
  std::string url;
  bool detect_by_dhcp = false;
  bool detect_by_dns = false;
  std::optional<std::string> config_url;
};

// The steps of one query, and the clock that all its deadlines are read from.
struct QuerySteps {
  DhcpUrlSource& dhcp;
  DnsUrlSource& dns;
  NameResolver& resolver;
  ScriptFetcher& fetcher;
  ScriptEvaluator& evaluator;
  ReadClock now;
};

struct ProxyAnswer {
  DWORD error;       // ERROR_SUCCESS, or why the query failed
  std::string list;  // "h:p;h:p", empty for no proxy
};

// Discovery settles on one URL: DHCP's first, else the first DNS candidate (nearest first)
// whose name resolves. That URL alone is downloaded: if it fails, the query fails, as
// WinHTTP's does, with no second source tried; only a configuration URL is tried after
// discovery gave no script. Every lookup starts with the query, in parallel with the DHCP
// step. The trace says where a browser would have gone on or read the answer otherwise,
// and ends with a summary of the query.
ProxyAnswer find_proxy_for_url(const ProxyQuery& query, const QuerySteps& steps,
                               const QueryBudget& budget, const Trace& trace);
