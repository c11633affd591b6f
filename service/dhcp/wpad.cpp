#include "service/dhcp/wpad.h"

#include "service/dhcp/inform.h"
#include "service/dhcp/interfaces.h"

std::vector<std::string> dhcp_wpad_urls(std::chrono::steady_clock::time_point deadline,
                                        const std::vector<LeaseDirectory>& lease_directories) {
  const DhcpInformOutcome outcome = dhcp_inform(dhcp_interfaces(), deadline);
  // An ACK without the option is the network's own answer; old leases must not overrule it.
  if (outcome.answered > 0)
    return outcome.urls;
  return lease_file_wpad_urls(lease_directories);
}

std::vector<std::string> dhcp_wpad_urls(std::chrono::steady_clock::time_point deadline) {
  return dhcp_wpad_urls(deadline, default_lease_directories());
}
