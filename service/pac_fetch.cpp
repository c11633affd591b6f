#include "service/pac_fetch.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/resource.h>

#include "service/child_call.h"
#include "service/host_addresses.h"
#include "service/pac_fetch_module.h"
#include "service/service_timeouts.h"
#include "service/url_host.h"

namespace {

// The first hop's name, looked up before the module is loaded; later hops look up theirs.
struct ResolvedHost {
  std::string host;
  std::string addresses;
};

bool resolve(void* context, const char* host, std::string* addresses) {
  const auto& first = *static_cast<const ResolvedHost*>(context);
  *addresses = strcasecmp(host, first.host.c_str()) == 0 ? first.addresses : host_addresses(host);
  return !addresses->empty();
}

bool download(const std::string& fetch_module, const std::string& url,
              const std::string& user_agent, std::chrono::steady_clock::time_point deadline,
              std::string& script) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // A name that does not resolve costs no loading of libcurl at all.
  const ResolvedHost first{url_host(url), host_addresses(url_host(url))};
  if (first.addresses.empty())
    return false;
  void* module = dlopen(fetch_module.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto fetch =
      module ? reinterpret_cast<PacFetchEntry>(dlsym(module, PAC_FETCH_ENTRY)) : nullptr;
  if (!fetch)
    return false;
  const PacFetchRequest request{
      url.c_str(), user_agent.empty() ? nullptr : user_agent.c_str(),
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count(),
      resolve, const_cast<ResolvedHost*>(&first)};
  // The child exits right after: the module stays loaded.
  return fetch(&request, &script);
}

}  // namespace

std::optional<std::string> fetch_pac_script(const std::string& fetch_module, const std::string& url,
                                            const std::string& user_agent,
                                            std::chrono::steady_clock::time_point deadline) {
  return call_in_child(
      [&](std::string& script) {
        return download(fetch_module, url, user_agent, deadline, script);
      },
      PAC_SCRIPT_MAX_BYTES, deadline);
}
