#include "service/query/proxy_query.h"

#include <algorithm>
#include <optional>

#include "service/common/local_address.h"
#include "service/common/trace.h"
#include "service/common/url_host.h"
#include "service/dhcp/wpad.h"
#include "service/dns/wpad.h"
#include "service/fetch/fetcher.h"
#include "service/fetch/module_path.h"
#include "service/pac/answer.h"
#include "service/pac/evaluator.h"
#include "service/query/error_codes.h"
#include "service/query/limits.h"

namespace {

using std::chrono::steady_clock;

struct ScriptSearch {
  const ProxyQuery& query;
  steady_clock::time_point deadline;
  Trace trace;
  std::optional<PacFetcher> fetcher = std::nullopt;
  // Started once a candidate's name resolves, so a pass with no script to fetch forks none.
  std::optional<PacEvaluator> evaluator = std::nullopt;
  bool found_candidate = false;
  std::optional<std::string> script = std::nullopt;

  // True once a candidate gave a script; a candidate that fails moves on to the next.
  bool try_candidates(const std::vector<std::string>& urls) {
    for (const std::string& url : urls) {
      const auto now = steady_clock::now();
      if (now >= deadline)
        return false;
      found_candidate = true;
      script =
          fetcher->fetch(url, query.user_agent, std::min(now + FETCH_TIMEOUT, deadline), [this] {
            if (!evaluator)
              evaluator.emplace(trace);
          });
      if (script)
        return true;
    }
    return false;
  }
};

bool may_fetch(const ProxyQuery& query) {
  return query.detect_by_dhcp || query.detect_by_dns || !query.config_url.empty();
}

}  // namespace

ProxyAnswer find_proxy_for_url(const ProxyQuery& query, const WpadSources& sources,
                               steady_clock::time_point deadline) {
  if (!may_fetch(query))
    return {ERROR_WINHTTP_AUTODETECTION_FAILED, {}};
  // The search leaves the evaluation its full wall time.
  ScriptSearch search{query, deadline - EVAL_WALL_TIME, Trace::from_environment()};
  // Its loader child loads libcurl now, while DHCP is asked and names are looked up.
  search.fetcher.emplace(sources.fetch_module, search.trace);
  const bool found =
      (query.detect_by_dhcp && search.try_candidates(sources.dhcp_urls(
                                   std::min(steady_clock::now() + DHCP_WAIT, search.deadline)))) ||
      (query.detect_by_dns && search.try_candidates(sources.dns_urls())) ||
      (!query.config_url.empty() && search.try_candidates({query.config_url}));
  search.fetcher->abandon();
  if (!found) {
    return {search.found_candidate ? ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT
                                   : ERROR_WINHTTP_AUTODETECTION_FAILED,
            {}};
  }

  if (!search.evaluator)
    search.evaluator.emplace(search.trace);
  const PacCall call{*search.script, query.url, url_host(query.url), sources.local_address()};
  const auto answer =
      search.evaluator->evaluate(call, std::min(steady_clock::now() + EVAL_WALL_TIME, deadline));
  if (!answer)
    return {ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, {}};
  return {ERROR_SUCCESS, proxy_list_from_pac_answer(*answer)};
}

WpadSources system_wpad_sources() {
  return {[](steady_clock::time_point deadline) { return dhcp_wpad_urls(deadline); },
          [] { return dns_wpad_urls(); }, [] { return local_ipv4_address(); }, fetch_module_path()};
}
