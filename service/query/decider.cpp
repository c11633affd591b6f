#include "service/query/decider.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "service/common/sha256.h"
#include "service/common/url_host.h"
#include "service/query/answer.h"
#include "service/query/error_codes.h"

namespace {

enum class Source { DHCP, DNS, CALLER };

struct Candidate {
  DiscoveredUrl found;
  std::optional<std::string> host;  // none: not a URL with a host
  Source source;
};

std::vector<Candidate> candidates_of(std::vector<DiscoveredUrl> urls, Source source) {
  std::vector<Candidate> out;
  for (DiscoveredUrl& url : urls) {
    std::optional<std::string> host = url_host(url.url);
    out.push_back({std::move(url), std::move(host), source});
  }
  return out;
}

// The URL a query settled on and what came of it, for the summary line.
struct Attempt {
  Candidate candidate;
  AddressList addresses;  // empty: its host did not resolve
  PacDownload download;
};

class QueryRun {
 public:
  QueryRun(const ProxyQuery& query, const QuerySteps& steps, const QueryBudget& budget,
           const Trace& trace)
      : query_(query), steps_(steps), budget_(budget), trace_(trace) {}

  ProxyAnswer run() {
    const std::vector<Candidate> dns = query_.detect_by_dns
                                           ? candidates_of(steps_.dns.dns_urls(trace_), Source::DNS)
                                           : std::vector<Candidate>{};
    const std::vector<Candidate> config =
        query_.config_url ? candidates_of({{*query_.config_url, "the caller"}}, Source::CALLER)
                          : std::vector<Candidate>{};
    for (const Candidate& c : dns)
      trace_.event(TraceStep::DNS, "candidate " + trace_quote(c.found.url));
    for (const Candidate& c : dns)
      start_lookup(c);
    for (const Candidate& c : config)
      start_lookup(c);

    if (query_.detect_by_dhcp || query_.detect_by_dns) {
      if (std::optional<Candidate> found = discover(dns))
        download(std::move(*found), dns);
    }
    if (!has_script() && !config.empty())
      download(config.front(), {});
    steps_.fetcher.abandon();
    if (!attempt_)
      return finish(fail(ERROR_WINHTTP_AUTODETECTION_FAILED, "no PAC URL found"));
    if (!has_script() && attempt_->download.logon_failed)
      return finish(fail(ERROR_WINHTTP_LOGIN_FAILURE, "a server asked for a log-on not given"));
    if (!has_script())
      return finish(fail(ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT, "the PAC URL did not download"));

    const auto answer = steps_.evaluator.evaluate(attempt_->download.body, query_.url,
                                                  budget_.evaluation_until(steps_.now()));
    if (!answer) {
      trace_.event(TraceStep::QUERY, "a browser would go DIRECT: the script failed");
      return finish(fail(ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, "the script gave no answer"));
    }
    PacAnswerReading reading = read_pac_answer(*answer);
    for (const std::string& note : reading.notes)
      trace_.event(TraceStep::QUERY, note);
    trace_.event(TraceStep::QUERY, "success, list " + trace_quote(reading.list));
    return finish({ERROR_SUCCESS, std::move(reading.list)});
  }

 private:
  // WinHTTP's discovery: DHCP's first URL, else the first DNS name that resolves. It names
  // a URL without downloading it.
  std::optional<Candidate> discover(const std::vector<Candidate>& dns) {
    if (query_.detect_by_dhcp) {
      for (Candidate& c : candidates_of(
               steps_.dhcp.dhcp_urls(budget_.dhcp_until(steps_.now()), trace_), Source::DHCP)) {
        if (c.host)
          return std::move(c);
        trace_.event(TraceStep::QUERY, "not a URL with a host: " + trace_quote(c.found.url));
      }
    }
    for (const Candidate& c : dns) {
      if (steps_.now() >= budget_.search_end()) {
        trace_.event(TraceStep::QUERY, "out of time for " + trace_quote(c.found.url));
        return std::nullopt;
      }
      if (resolve(c).empty())
        continue;
      if (!c.found.browser_asks)
        trace_.event(TraceStep::QUERY,
                     "a browser asks wpad through the search list, not " + *c.host + " devolved");
      return c;
    }
    return std::nullopt;
  }

  void download(Candidate c, const std::vector<Candidate>& dns) {
    trace_.event(TraceStep::QUERY,
                 "PAC URL " + trace_quote(c.found.url) + " from " + c.found.origin);
    Attempt attempt{std::move(c), {}, {}};
    attempt.addresses = resolve(attempt.candidate);
    attempt.download.final_url = attempt.candidate.found.url;
    if (!attempt.addresses.empty())
      attempt.download = steps_.fetcher.fetch(attempt.candidate.found.url, attempt.addresses,
                                              budget_.fetch_until(steps_.now()));
    attempt_ = std::move(attempt);
    if (has_script() || attempt_->candidate.source != Source::DHCP)
      return;
    // Browsers go on from a DHCP URL that fails to DNS; WinHTTP stops.
    for (const Candidate& next : dns) {
      if (next.found.browser_asks) {
        trace_.event(TraceStep::QUERY, "a browser would go on to DNS: " + *next.host);
        return;
      }
    }
  }

  // The addresses of c's host, looked up once per query.
  AddressList resolve(const Candidate& c) {
    if (!c.host)
      return {};
    const std::string& host = *c.host;
    if (const auto known = resolved_.find(host); known != resolved_.end())
      return known->second;
    start_lookup(c);
    const Result<AddressList> found = steps_.resolver.wait(host);
    if (!found) {
      trace_.event(TraceStep::DNS, host + ": " + found.reason());
      return resolved_[host] = AddressList{};
    }
    trace_.event(TraceStep::DNS, host + ": " + found->pin_text());
    return resolved_[host] = *found;
  }

  // DNS candidates are whole names; DHCP's and the caller's hosts are looked up as given.
  void start_lookup(const Candidate& c) {
    if (c.host && started_.insert(*c.host).second)
      steps_.resolver.start(*c.host,
                            c.source == Source::DNS ? NameForm::ABSOLUTE : NameForm::AS_GIVEN,
                            budget_.lookup_until(steps_.now()));
  }

  bool has_script() const { return attempt_ && attempt_->download.ok; }

  ProxyAnswer fail(DWORD error, const char* why) const {
    trace_.event(TraceStep::QUERY,
                 std::string("failed, ") + why + " (" + std::to_string(error) + ")");
    return {error, {}};
  }

  // One line that holds the whole query: where its URL came from, what the download gave
  // and how it ended.
  ProxyAnswer finish(ProxyAnswer answer) const {
    // The digest is the one part of the trace that costs more than its line.
    if (!trace_.enabled())
      return answer;
    std::string line = "summary: ";
    if (attempt_) {
      const Attempt& a = *attempt_;
      line += "URL " + trace_quote(a.candidate.found.url) + " from " + a.candidate.found.origin;
      if (a.candidate.host)
        line += ", " + *a.candidate.host + " at " +
                (a.addresses.empty() ? std::string("no address") : a.addresses.pin_text());
      line += "; final URL " + trace_quote(a.download.final_url) + ", status " +
              std::to_string(a.download.status);
      if (a.download.ok)
        line += "; script of " + std::to_string(a.download.body.size()) + " bytes, SHA-256 " +
                sha256_hex(a.download.body);
    } else {
      line += "no PAC URL found";
    }
    line += std::string("; ") + query_outcome_name(answer.error) + " (" +
            std::to_string(answer.error) + ")";
    trace_.event(TraceStep::QUERY, line);
    return answer;
  }

  const ProxyQuery& query_;
  const QuerySteps& steps_;
  const QueryBudget& budget_;
  const Trace& trace_;
  std::set<std::string> started_;
  std::map<std::string, AddressList> resolved_;
  std::optional<Attempt> attempt_;
};

}  // namespace

ProxyAnswer find_proxy_for_url(const ProxyQuery& query, const QuerySteps& steps,
                               const QueryBudget& budget, const Trace& trace) {
  if (!query.detect_by_dhcp && !query.detect_by_dns && !query.config_url) {
    trace.event(TraceStep::QUERY, "failed, no source to ask (" +
                                      std::to_string(ERROR_WINHTTP_AUTODETECTION_FAILED) + ")");
    return {ERROR_WINHTTP_AUTODETECTION_FAILED, {}};
  }
  // The transfer library and the engine start while DHCP is asked and names are looked up:
  // on a LAN, loading either takes longer than those steps.
  steps.fetcher.prepare();
  steps.evaluator.prepare();
  steps.dhcp.prepare();
  steps.dns.prepare();
  steps.resolver.prepare();
  return QueryRun(query, steps, budget, trace).run();
}
