// One automatic proxy query: find a PAC script, run it, turn its answer into a list.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/winhttp.h"

struct ProxyQuery {
  std::string url;
  std::string user_agent;
  bool detect_by_dhcp = false;
  bool detect_by_dns = false;
  std::string config_url;  // empty: none given
};

// Where the candidate PAC URLs and the script's own address come from, and the module
// that downloads a script.
struct WpadSources {
  std::function<std::vector<std::string>(std::chrono::steady_clock::time_point)> dhcp_urls;
  std::function<std::vector<std::string>()> dns_urls;
  std::function<std::string()> local_address;
  std::string fetch_module;  // full path of pac_fetch.so
};

struct ProxyAnswer {
  DWORD error;       // ERROR_SUCCESS, or why the query failed
  std::string list;  // "h:p;socks://h:p", empty for DIRECT
};

// DHCP candidates first, then DNS, then the configuration URL; the first one that gives
// a script decides. Ends by the deadline.
ProxyAnswer find_proxy_for_url(const ProxyQuery& query, const WpadSources& sources,
                               std::chrono::steady_clock::time_point deadline);

// The machine's own DHCP, DNS and interfaces, and the pac_fetch.so beside this module.
WpadSources system_wpad_sources();
