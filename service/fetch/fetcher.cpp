#include "service/fetch/fetcher.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "service/common/url_host.h"
#include "service/fetch/host_addresses.h"
#include "service/fetch/module.h"
#include "service/query/limits.h"

namespace {

using std::chrono::steady_clock;

// The lookup child asks the name servers; the download child also connects anywhere, to
// the script's host and to those it redirects to.
constexpr ChildProfile LOOKUP_CHILD{"lookup", true, false, false, false};
constexpr ChildProfile DOWNLOAD_CHILD{"download", true, true, false, false};

// More addresses than any name has; a longer answer means a broken lookup child.
constexpr std::size_t HOST_ADDRESSES_MAX_BYTES = 64 * 1024;

// A download as the loader receives it: fields that hold no NUL, joined by NULs.
struct Download {
  std::string url;
  std::string user_agent;
  std::string host;
  std::string addresses;  // of host, looked up by the parent's lookup child
  std::int64_t deadline_ns = 0;
};

std::string encode(const Download& d) {
  const char nul = '\0';
  return d.url + nul + d.user_agent + nul + d.host + nul + d.addresses + nul +
         std::to_string(d.deadline_ns);
}

bool decode(const std::string& text, Download& d) {
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == '\0')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  if (fields.size() != 5)
    return false;
  d = {fields[0], fields[1], fields[2], fields[3], std::strtoll(fields[4].c_str(), nullptr, 10)};
  return true;
}

void no_core_dumps() {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

// The first hop's name comes looked up; later hops look up theirs in the loader.
bool resolve(void* context, const char* host, std::string* addresses) {
  const auto& first = *static_cast<const Download*>(context);
  *addresses = strcasecmp(host, first.host.c_str()) == 0 ? first.addresses : host_addresses(host);
  return !addresses->empty();
}

// Runs in the loader child: libcurl is loaded and initialised before any request comes.
ChildWork load(const std::string& fetch_module) {
  no_core_dumps();
  // Lazy binding: of libcurl's 35 libraries a transfer calls few functions, and binding
  // all of their symbols up front is most of the load's time.
  void* module = dlopen(fetch_module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  const auto init =
      module ? reinterpret_cast<PacFetchInit>(dlsym(module, PAC_FETCH_INIT)) : nullptr;
  const auto fetch =
      module ? reinterpret_cast<PacFetchEntry>(dlsym(module, PAC_FETCH_ENTRY)) : nullptr;
  const bool ready = init && fetch && init();
  return [ready, fetch](const std::string& text, std::string& script) {
    Download download;
    if (!ready || !decode(text, download))
      return false;
    const PacFetchRequest request{
        download.url.c_str(), download.user_agent.empty() ? nullptr : download.user_agent.c_str(),
        download.deadline_ns, resolve, &download};
    return fetch(&request, &script);
  };
}

// The loader reads the module and its libraries, nothing else of the tool's.
ChildConfinement download_confinement(const std::string& fetch_module, const Trace& trace) {
  const std::string directory = std::filesystem::path(fetch_module).parent_path().string();
  return {DOWNLOAD_CHILD, {directory.empty() ? "." : directory}, trace};
}

}  // namespace

PacFetcher::PacFetcher(const std::string& fetch_module, Trace trace)
    : trace_(trace),
      loader_([fetch_module] { return load(fetch_module); },
              download_confinement(fetch_module, trace)) {}

std::optional<std::string> PacFetcher::fetch(const std::string& url, const std::string& user_agent,
                                             steady_clock::time_point deadline,
                                             const std::function<void()>& on_resolved) {
  const std::string host = url_host(url);
  if (host.empty())
    return std::nullopt;
  const auto addresses = call_in_child(
      [&](std::string& found) {
        no_core_dumps();
        found = host_addresses(host);
        return !found.empty();
      },
      HOST_ADDRESSES_MAX_BYTES, deadline, ChildConfinement(LOOKUP_CHILD, {}, trace_));
  if (!addresses)
    return std::nullopt;
  if (on_resolved)
    on_resolved();
  const Download download{
      url, user_agent, host, *addresses,
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count()};
  return loader_.call(encode(download), PAC_SCRIPT_MAX_BYTES, deadline);
}

std::optional<std::string> fetch_pac_script(const std::string& fetch_module, const std::string& url,
                                            const std::string& user_agent,
                                            steady_clock::time_point deadline, Trace trace) {
  return PacFetcher(fetch_module, trace).fetch(url, user_agent, deadline);
}
