#include "service/dns/dns_step.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "service/common/url_host.h"
#include "service/dns/candidates.h"

namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts)
    out += (out.empty() ? "" : separator) + part;
  return out;
}

}  // namespace

std::vector<std::string> wpad_urls_of(const MachineDomains& domains, const Trace& trace) {
  const std::string looked = joined(domains.looked, "; ");
  if (!domains.domain) {
    trace.event(TraceStep::DNS, "no DNS domain: " + looked);
    return {};
  }
  trace.event(TraceStep::DNS, "domain " + trace_quote(*domains.domain) + ": " + looked);
  std::vector<std::string> urls = wpad_candidates(*domains.domain, domains.search_list);
  if (urls.empty()) {
    std::vector<std::string> asked{trace_quote(*domains.domain)};
    for (const std::string& d : domains.search_list) {
      if (d != *domains.domain)
        asked.push_back(trace_quote(d));
    }
    trace.event(TraceStep::DNS, "no wpad name under " + joined(asked, ", ") +
                                    ": each is a public suffix or no DNS name");
  }
  return urls;
}

std::vector<DiscoveredUrl> with_browser_view(const std::vector<std::string>& urls,
                                             const std::optional<std::string>& domain,
                                             const std::vector<std::string>& search_list) {
  // The candidates are wpad.<d> of normalised domains; the domains given may not be.
  std::vector<std::string> asked;
  for (const std::string& d :
       search_list.empty() && domain ? std::vector<std::string>{*domain} : search_list) {
    if (std::optional<std::string> name = normalized_domain(d))
      asked.push_back(std::move(*name));
  }
  std::vector<DiscoveredUrl> out;
  for (const std::string& url : urls) {
    // A candidate is "http://wpad.<domain>/wpad.dat".
    const std::optional<std::string> host = url_host(url);
    const bool asks = host && host->starts_with("wpad.") &&
                      std::find(asked.begin(), asked.end(), host->substr(5)) != asked.end();
    out.push_back({url, "DNS", asks});
  }
  return out;
}

std::vector<DiscoveredUrl> DnsStep::dns_urls(const Trace& trace) {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    name[0] = '\0';
  const MachineDomains domains = machine_dns_domains(name, "/etc/hosts", "/etc/resolv.conf");
  return with_browser_view(wpad_urls_of(domains, trace), domains.domain, domains.search_list);
}
