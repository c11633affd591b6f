#include "service/fetch/download_child.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "service/common/address_literal.h"
#include "service/common/ascii.h"
#include "service/common/child_module.h"
#include "service/common/dns_name.h"
#include "service/common/host_addresses.h"
#include "service/common/limits.h"
#include "service/common/pac_download.h"
#include "service/common/url_host.h"
#include "service/fetch/download_request.h"
#include "service/fetch/module.h"

namespace {

// A host as text: a URL without one names the empty name, which the trace shows as
// nothing and no lookup takes.
std::string host_text(const std::optional<std::string>& host) {
  return host ? *host : std::string();
}

// Whether a redirect stays on its hop's host, whose addresses it then keeps.
bool same_host(const std::optional<std::string>& next, const std::optional<std::string>& host) {
  if (next && host)
    return ascii_equal_ignoring_case(*next, *host);
  return next.has_value() == host.has_value();
}

// Why a Negotiate challenge ended the hop.
std::string negotiate_failure(const std::string& host, const PacFetchOutcome& outcome,
                              const FetchLogon& logon) {
  const std::string principal = "HTTP@" + host;
  if (outcome.token_sent)
    return " asked again after our Kerberos token for " + principal + ": log-on failed";
  if (!logon.asked)
    return " asked for Negotiate log-on; not answered: the query asked for no log-on";
  if (logon.copy.copy.empty())
    return " asked for Negotiate log-on; not answered: " + logon.copy.problem + " in " +
           trace_quote(logon.copy.looked_for);
  return " asked for Negotiate log-on; no Kerberos token for " + principal + " from " +
         trace_quote(logon.copy.looked_for);
}

// A hop to host that ended in 401: what the server asked for and why it was not given,
// traced.
void trace_logon_failure(const std::string& host, const PacFetchOutcome& outcome,
                         const FetchLogon& logon, const Trace& trace) {
  std::string others;
  bool negotiate = false;
  std::size_t start = 0;
  while (start < outcome.asked_for.size()) {
    const std::size_t end = std::min(outcome.asked_for.find(',', start), outcome.asked_for.size());
    const std::string scheme = outcome.asked_for.substr(start, end - start);
    if (ascii_equal_ignoring_case(scheme, "Negotiate"))
      negotiate = true;
    else
      others += (others.empty() ? "" : ", ") + scheme;
    start = end + 1;
  }
  if (!others.empty())
    trace.event(TraceStep::FETCH, host + " asked for " + others + " log-on; not answered");
  if (negotiate)
    trace.event(TraceStep::FETCH, host + negotiate_failure(host, outcome, logon));
  else if (others.empty())
    trace.event(TraceStep::FETCH, host + " answered 401 without asking for a log-on");
}

// A redirect's new host, looked up here as the parent's lookups are (the hosts file and
// unicast DNS only, an address taken as it is, a host that is no DNS name refused); empty
// when it has no address. A URL without a host is refused as the empty name is.
AddressList redirect_addresses(const std::string& url, const std::optional<std::string>& host,
                               const Trace& trace) {
  if (host && is_address_literal(*host))
    return literal_addresses(*host);
  const std::string name = host_text(host);
  if (const auto fault = dns_name_fault(name)) {
    trace.event(TraceStep::FETCH, trace_quote(url) + ": " + trace_quote(name) +
                                      " not looked up, not a DNS name: " + *fault);
    return {};
  }
  return host_addresses(name);
}

// Every hop of one download: the first host comes looked up, a redirect's new host is
// looked up here.
PacDownload fetch_hops(PacFetchEntry fetch, const DownloadRequest& download,
                       const FetchLogon& logon, const Trace& trace) {
  PacDownload result;
  result.final_url = download.url;
  AddressList addresses = download.addresses;
  for (long redirects = 0;; ++redirects) {
    const std::string& url = result.final_url;
    const std::optional<std::string> host = url_host(url);
    const std::string pins = addresses.pin_text();
    const PacFetchHop hop{url.c_str(),
                          download.user_agent.empty() ? nullptr : download.user_agent.c_str(),
                          pins.c_str(), download.deadline, !logon.copy.copy.empty()};
    PacFetchOutcome outcome;
    fetch(&hop, &outcome);
    result.status = outcome.status;
    const std::string where = trace_quote(url) + ": ";
    if (outcome.address)
      trace.event(TraceStep::FETCH, where + *outcome.address);
    if (!outcome.body && !outcome.redirect) {
      trace.event(TraceStep::FETCH, where + trace_shown(outcome.error));
      if (outcome.status == 401) {
        trace_logon_failure(host_text(host), outcome, logon, trace);
        result.logon_failed = true;
      }
      return result;
    }
    if (outcome.token_sent)
      trace.event(TraceStep::FETCH, where + "logged on with a Kerberos token for HTTP@" +
                                        host_text(host) + ", a copy of " +
                                        trace_quote(logon.copy.looked_for));
    if (outcome.body) {
      trace.event(TraceStep::FETCH,
                  where + "200, " + std::to_string(outcome.body->size()) + " bytes");
      result.ok = true;
      result.body = std::move(*outcome.body);
      return result;
    }
    std::string& next = *outcome.redirect;
    trace.event(TraceStep::FETCH,
                where + std::to_string(outcome.status) + ", redirect to " + trace_quote(next));
    if (redirects == FETCH_MAX_REDIRECTS) {
      trace.event(TraceStep::FETCH, where + "too many redirects");
      return result;
    }
    const std::optional<std::string> next_host = url_host(next);
    if (!same_host(next_host, host))
      addresses = redirect_addresses(next, next_host, trace);
    result.final_url = std::move(next);
    if (addresses.empty()) {
      trace.event(TraceStep::FETCH, trace_quote(result.final_url) + ": " + host_text(next_host) +
                                        " does not resolve");
      result.status = 0;
      return result;
    }
  }
}

}  // namespace

void copy_credentials(const std::optional<std::string>& logon_module, FetchLogon& logon) {
  const Result<void*> module = load_child_module(logon_module);
  const auto copy =
      child_module_entry<PacLogonCopyEntry>(module ? *module : nullptr, PAC_LOGON_ENTRY);
  if (copy)
    copy(&logon.copy);
  else
    logon.copy.problem = "cannot load " + logon_module.value_or(PAC_LOGON_MODULE_NAME);
  if (!logon.copy.copy.empty())
    setenv("KRB5CCNAME", logon.copy.copy.c_str(), 1);
  else
    unsetenv("KRB5CCNAME");
}

ChildWork load_downloads(const std::optional<std::string>& fetch_module,
                         std::shared_ptr<const FetchLogon> logon, const Trace& trace) {
  // Of libcurl's 35 libraries a transfer calls few functions.
  const Result<void*> module = load_child_module(fetch_module);
  const auto init = child_module_entry<PacFetchInit>(module ? *module : nullptr, PAC_FETCH_INIT);
  const auto fetch = child_module_entry<PacFetchEntry>(module ? *module : nullptr, PAC_FETCH_ENTRY);
  const bool ready = init && fetch && init();
  if (!ready)
    trace.event(TraceStep::FETCH, "cannot load " + fetch_module.value_or(PAC_FETCH_MODULE_NAME) +
                                      (module ? std::string() : ": " + module.reason()));
  // A redirect's host is a PAC download's host as much as the first: by design never
  // asked of mDNS, LLMNR or NetBIOS/WINS (see the lookup child). libcurl resolves
  // nothing itself: every hop's host is pinned or an address.
  if (ready && !look_up_in_hosts_file_and_dns_only()) {
    trace.event(TraceStep::FETCH, "cannot set the hosts line for redirects");
    return [](const std::string&) -> Result<std::string> {
      return Failure{"no hosts line for redirects"};
    };
  }
  return [ready, fetch, logon, trace](const std::string& text) -> Result<std::string> {
    if (!ready)
      return Failure{"the transfer library did not load"};
    const std::optional<DownloadRequest> download = DownloadRequest::decode(text);
    if (!download)
      return Failure{"not a download request"};
    return fetch_hops(fetch, *download, *logon, trace).encode();
  };
}
