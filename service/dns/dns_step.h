// The DNS step: WPAD candidates from the machine's DNS domain.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/common/discovered_url.h"
#include "service/common/query_steps.h"
#include "service/common/trace.h"
#include "service/dns/domain.h"

// http://wpad.<d>/wpad.dat for the DNS domain and each parent down to the registrable
// domain, most specific first, then for each further domain of the resolver's search
// list; never for a listed public suffix. Traces where the domain came from, or why there
// is no candidate.
std::vector<std::string> wpad_urls_of(const MachineDomains& domains, const Trace& trace);

// Marks the candidates (of wpad_candidates) a browser would not ask for: a browser asks
// "wpad" through the search list (the domain when there is none), so a devolved name
// outside it is ours alone.
std::vector<DiscoveredUrl> with_browser_view(const std::vector<std::string>& urls,
                                             const std::optional<std::string>& domain,
                                             const std::vector<std::string>& search_list);

// The candidates of this machine: its host name, /etc/hosts and /etc/resolv.conf.
class DnsStep final : public DnsUrlSource {
 public:
  std::vector<DiscoveredUrl> dns_urls(const Trace& trace) override;
};
