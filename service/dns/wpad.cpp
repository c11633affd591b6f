#include "service/dns/wpad.h"

#include <limits.h>
#include <unistd.h>

#include "service/dns/candidates.h"
#include "service/dns/domain.h"

std::vector<std::string> dns_wpad_urls() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    name[0] = '\0';
  const MachineDomains domains = machine_dns_domains(name, "/etc/hosts", "/etc/resolv.conf");
  return wpad_candidates(domains.domain.value_or(std::string()), domains.search_list);
}
