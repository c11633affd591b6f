#include "service/dns/wpad.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "service/common/ascii.h"
#include "service/common/url_host.h"
#include "service/dns/candidates.h"
#include "service/dns/domain.h"

namespace {

std::string bare_domain(std::string_view name) {
  if (!name.empty() && name.back() == '.')
    name.remove_suffix(1);
  return ascii_lowercase(name);
}

}  // namespace

std::vector<DiscoveredUrl> with_browser_view(const std::vector<std::string>& urls,
                                             const std::string& domain,
                                             const std::vector<std::string>& search_list) {
  std::vector<std::string> asked;
  for (const std::string& d : search_list.empty() ? std::vector<std::string>{domain} : search_list)
    asked.push_back(bare_domain(d));
  std::vector<DiscoveredUrl> out;
  for (const std::string& url : urls) {
    const std::string host = bare_domain(url_host(url).value_or(std::string()));
    const std::string_view under =
        std::string_view(host).substr(std::min<std::size_t>(5, host.size()));
    const bool asks = std::find(asked.begin(), asked.end(), under) != asked.end();
    out.push_back({url, "DNS", asks});
  }
  return out;
}

std::vector<DiscoveredUrl> dns_wpad_urls() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    name[0] = '\0';
  const MachineDomains domains = machine_dns_domains(name, "/etc/hosts", "/etc/resolv.conf");
  const std::string domain = domains.domain.value_or(std::string());
  return with_browser_view(wpad_candidates(domain, domains.search_list), domain,
                           domains.search_list);
}
