#include "service/query/decider.h"

#include <optional>
#include <set>
#include <vector>

#include "service/common/url_host.h"
#include "service/query/answer.h"
#include "service/query/error_codes.h"

namespace {

struct Candidate {
  std::string url;
  std::string host;
  NameForm form;
};

std::vector<Candidate> candidates_of(const std::vector<std::string>& urls, NameForm form) {
  std::vector<Candidate> out;
  for (const std::string& url : urls)
    out.push_back({url, url_host(url).value_or(std::string()), form});
  return out;
}

class Search {
 public:
  Search(const QuerySteps& steps, const QueryBudget& budget, const Trace& trace)
      : steps_(steps), budget_(budget), trace_(trace) {}

  void start_lookups(const std::vector<Candidate>& candidates) {
    for (const Candidate& c : candidates)
      start_lookup(c);
  }

  // The script of the first candidate that gives one.
  std::optional<std::string> try_in_order(const std::vector<Candidate>& candidates) {
    for (const Candidate& c : candidates) {
      if (steps_.now() >= budget_.search_end()) {
        trace_.event(TraceStep::QUERY, "out of time for " + trace_quote(c.url));
        return std::nullopt;
      }
      tried_ = true;
      if (c.host.empty()) {
        trace_.event(TraceStep::QUERY, "not a URL with a host: " + trace_quote(c.url));
        continue;
      }
      // DHCP's hosts are known only now.
      start_lookup(c);
      const AddressList addresses = steps_.resolver.wait(c.host);
      if (addresses.empty()) {
        trace_.event(TraceStep::DNS,
                     c.host + (steps_.resolver.answered(c.host) ? ": does not resolve"
                                                                : ": no answer from its lookup"));
        continue;
      }
      trace_.event(TraceStep::DNS, c.host + ": " + addresses.pin_text());
      ScriptDownload download =
          steps_.fetcher.fetch(c.url, addresses, budget_.fetch_until(steps_.now()));
      if (download.script)
        return download.script;
      logon_failed_ = logon_failed_ || download.failure == DownloadFailure::logon;
    }
    return std::nullopt;
  }

  bool tried() const { return tried_; }
  bool logon_failed() const { return logon_failed_; }

 private:
  void start_lookup(const Candidate& c) {
    if (!c.host.empty() && started_.insert(c.host).second)
      steps_.resolver.start(c.host, c.form, budget_.lookup_until(steps_.now()));
  }

  const QuerySteps& steps_;
  const QueryBudget& budget_;
  const Trace& trace_;
  bool tried_ = false;
  bool logon_failed_ = false;
  std::set<std::string> started_;
};

ProxyAnswer fail(DWORD error, const char* why, const Trace& trace) {
  trace.event(TraceStep::QUERY, std::string("failed, ") + why + " (" + std::to_string(error) + ")");
  return {error, {}};
}

std::optional<std::string> find_script(const ProxyQuery& query, const QuerySteps& steps,
                                       const QueryBudget& budget, Search& search,
                                       const Trace& trace) {
  const std::vector<Candidate> dns =
      query.detect_by_dns ? candidates_of(steps.sources.dns_urls(trace), NameForm::ABSOLUTE)
                          : std::vector<Candidate>{};
  const std::vector<Candidate> config = query.config_url.empty()
                                            ? std::vector<Candidate>{}
                                            : candidates_of({query.config_url}, NameForm::AS_GIVEN);
  for (const Candidate& c : dns)
    trace.event(TraceStep::DNS, "candidate " + trace_quote(c.url));
  search.start_lookups(dns);
  search.start_lookups(config);

  if (query.detect_by_dhcp) {
    const auto dhcp = candidates_of(steps.sources.dhcp_urls(budget.dhcp_until(steps.now()), trace),
                                    NameForm::AS_GIVEN);
    if (auto script = search.try_in_order(dhcp))
      return script;
  }
  if (auto script = search.try_in_order(dns))
    return script;
  return search.try_in_order(config);
}

}  // namespace

ProxyAnswer find_proxy_for_url(const ProxyQuery& query, const QuerySteps& steps,
                               const QueryBudget& budget, const Trace& trace) {
  if (!query.detect_by_dhcp && !query.detect_by_dns && query.config_url.empty())
    return fail(ERROR_WINHTTP_AUTODETECTION_FAILED, "no source to ask", trace);
  // The transfer library and the engine start while DHCP is asked and names are looked up:
  // on a LAN, loading either takes longer than those steps.
  steps.fetcher.prepare();
  steps.evaluator.prepare();
  Search search(steps, budget, trace);
  const std::optional<std::string> script = find_script(query, steps, budget, search, trace);
  steps.fetcher.abandon();
  if (!script && search.logon_failed())
    return fail(ERROR_WINHTTP_LOGIN_FAILURE, "a server asked for a log-on not given", trace);
  if (!script) {
    return search.tried()
               ? fail(ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT, "no candidate gave a script", trace)
               : fail(ERROR_WINHTTP_AUTODETECTION_FAILED, "no candidate found", trace);
  }

  const auto answer =
      steps.evaluator.evaluate(*script, query.url, budget.evaluation_until(steps.now()));
  if (!answer)
    return fail(ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, "the script gave no answer", trace);
  ProxyAnswer found{ERROR_SUCCESS, proxy_list_from_pac_answer(*answer)};
  trace.event(TraceStep::QUERY, "success, list " + trace_quote(found.list));
  return found;
}
