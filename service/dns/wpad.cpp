#include "service/dns/wpad.h"

#include <limits.h>
#include <unistd.h>

#include "service/dns/candidates.h"
#include "service/dns/domain.h"

std::vector<std::string> dns_wpad_urls(std::string_view hostname, const std::string& hosts_path,
                                       const std::string& resolv_conf_path) {
  return wpad_candidates(machine_dns_domain(hostname, hosts_path, resolv_conf_path));
}

std::vector<std::string> dns_wpad_urls() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    name[0] = '\0';
  return dns_wpad_urls(name, "/etc/hosts", "/etc/resolv.conf");
}
