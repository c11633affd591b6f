#include "service/fetch/fetcher.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "service/common/ascii.h"
#include "service/common/host_addresses.h"
#include "service/common/limits.h"
#include "service/common/url_host.h"
#include "service/fetch/download_request.h"
#include "service/fetch/logon_module.h"
#include "service/fetch/module.h"

// What the child has for log-on, made as the caller before it confined itself.
struct FetchLogon {
  bool asked = false;
  PacLogonCopy copy;
};

namespace {

using std::chrono::steady_clock;

// The child's answer: a tag, then the script.
constexpr char GOT_SCRIPT = 'S';
constexpr char LOGON_FAILED = 'L';

// In the child, as the caller: the copy of the caller's tickets that GSS-API finds through
// KRB5CCNAME. Without one, none is named, so nothing of the caller's can be used later.
void copy_credentials(const std::string& logon_module, FetchLogon& logon) {
  void* module = dlopen(logon_module.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto copy =
      module ? reinterpret_cast<PacLogonCopyEntry>(dlsym(module, PAC_LOGON_ENTRY)) : nullptr;
  if (copy)
    copy(&logon.copy);
  else
    logon.copy.problem = "cannot load " + logon_module;
  if (!logon.copy.copy.empty())
    setenv("KRB5CCNAME", logon.copy.copy.c_str(), 1);
  else
    unsetenv("KRB5CCNAME");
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

// A hop that ended in 401: what the server asked for and why it was not given, traced.
void trace_logon_failure(const std::string& url, const PacFetchOutcome& outcome,
                         const FetchLogon& logon, const Trace& trace) {
  const std::string host = url_host(url).value_or(std::string());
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

// Every hop of one download, in the loader: the first host comes looked up, a redirect's
// new host is looked up here.
bool fetch_hops(PacFetchEntry fetch, const DownloadRequest& download, const FetchLogon& logon,
                const Trace& trace, std::string& script) {
  std::string url = download.url;
  AddressList addresses = download.addresses;
  for (long redirects = 0;; ++redirects) {
    const std::string pins = addresses.pin_text();
    const PacFetchHop hop{url.c_str(),
                          download.user_agent.empty() ? nullptr : download.user_agent.c_str(),
                          pins.c_str(), download.deadline_ns, !logon.copy.copy.empty()};
    PacFetchOutcome outcome;
    const bool answered = fetch(&hop, &outcome);
    const std::string where = trace_quote(url) + ": ";
    if (!outcome.address.empty())
      trace.event(TraceStep::FETCH, where + outcome.address);
    if (!answered) {
      trace.event(TraceStep::FETCH, where + outcome.error);
      if (outcome.status != 401)
        return false;
      trace_logon_failure(url, outcome, logon, trace);
      script.assign(1, LOGON_FAILED);
      return true;
    }
    if (outcome.token_sent)
      trace.event(TraceStep::FETCH, where + "logged on with a Kerberos token for HTTP@" +
                                        url_host(url).value_or(std::string()) + ", a copy of " +
                                        trace_quote(logon.copy.looked_for));
    if (outcome.redirect.empty()) {
      trace.event(TraceStep::FETCH,
                  where + "200, " + std::to_string(outcome.body.size()) + " bytes");
      script = GOT_SCRIPT + std::move(outcome.body);
      return true;
    }
    trace.event(TraceStep::FETCH, where + std::to_string(outcome.status) + ", redirect to " +
                                      trace_quote(outcome.redirect));
    if (redirects == FETCH_MAX_REDIRECTS) {
      trace.event(TraceStep::FETCH, where + "too many redirects");
      return false;
    }
    const std::string next_host = url_host(outcome.redirect).value_or(std::string());
    if (!ascii_equal_ignoring_case(next_host, url_host(url).value_or(std::string())))
      addresses = host_addresses(next_host);
    url = std::move(outcome.redirect);
    if (addresses.empty()) {
      trace.event(TraceStep::FETCH, trace_quote(url) + ": " + next_host + " does not resolve");
      return false;
    }
  }
}

// Runs in the loader child: libcurl is loaded and initialised before any request comes.
ChildWork load(const std::string& fetch_module, std::shared_ptr<const FetchLogon> logon,
               const Trace& trace) {
  // Lazy binding: of libcurl's 35 libraries a transfer calls few functions, and binding
  // all of their symbols up front is most of the load's time.
  void* module = dlopen(fetch_module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  const auto init =
      module ? reinterpret_cast<PacFetchInit>(dlsym(module, PAC_FETCH_INIT)) : nullptr;
  const auto fetch =
      module ? reinterpret_cast<PacFetchEntry>(dlsym(module, PAC_FETCH_ENTRY)) : nullptr;
  const char* why = module ? nullptr : dlerror();
  const bool ready = init && fetch && init();
  if (!ready)
    trace.event(TraceStep::FETCH,
                "cannot load " + fetch_module + (why ? std::string(": ") + why : ""));
  return [ready, fetch, logon, trace](const std::string& text, std::string& script) {
    const std::optional<DownloadRequest> download = DownloadRequest::decode(text);
    if (!ready || !download)
      return false;
    return fetch_hops(fetch, *download, *logon, trace, script);
  };
}

// The loader reads the module and its libraries, nothing else of the tool's; the caller's
// credentials it copies before it confines itself.
ChildConfinement download_confinement(const std::string& fetch_module,
                                      const std::shared_ptr<FetchLogon>& logon,
                                      const Trace& trace) {
  const std::filesystem::path directory = std::filesystem::path(fetch_module).parent_path();
  ChildConfinement confinement{
      DOWNLOAD_CHILD, {directory.empty() ? std::string(".") : directory.string()}, trace};
  if (logon->asked) {
    const std::string logon_module = (directory / PAC_LOGON_MODULE_NAME).string();
    confinement.before_confining([logon_module, logon] { copy_credentials(logon_module, *logon); });
  }
  return confinement;
}

std::shared_ptr<FetchLogon> logon_of(bool auto_logon) {
  auto logon = std::make_shared<FetchLogon>();
  logon->asked = auto_logon;
  return logon;
}

}  // namespace

// The state is the child's own once it is forked: what the confinement's step writes, the
// work reads.
PacFetcher::PacFetcher(const std::string& fetch_module, const std::string& user_agent,
                       const Trace& trace, ReadClock now, bool auto_logon)
    : user_agent_(user_agent),
      logon_(logon_of(auto_logon)),
      loader_([fetch_module, logon = logon_, trace] { return load(fetch_module, logon, trace); },
              download_confinement(fetch_module, logon_, trace), now) {}

PacFetcher::~PacFetcher() = default;

ScriptDownload PacFetcher::fetch(const std::string& url, const AddressList& addresses,
                                 steady_clock::time_point deadline) {
  const DownloadRequest download{
      url, user_agent_, addresses,
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count()};
  std::optional<std::string> answer =
      loader_.call(download.encode(), PAC_SCRIPT_MAX_BYTES + 1, deadline);
  if (!answer || answer->empty())
    return ScriptDownload::failed(DownloadFailure::no_script);
  if ((*answer)[0] == LOGON_FAILED)
    return ScriptDownload::failed(DownloadFailure::logon);
  return ScriptDownload::of(answer->substr(1));
}
