#include "service/dhcp/interfaces.h"

#include <net/if.h>

#include "service/common/network_interfaces.h"

std::vector<DhcpClient> dhcp_interfaces() {
  std::vector<DhcpClient> clients;
  for (const NetworkInterface& n : network_interfaces()) {
    if ((n.flags & IFF_UP) == 0 || (n.flags & IFF_LOOPBACK) != 0)
      continue;
    for (const auto& address : n.ipv4) {
      if (address[0] == 127)
        continue;
      DhcpClient c;
      c.interface_name = n.name;
      c.address = address;
      // DHCP's htype takes the ARP hardware numbers, which are small; others go unnamed.
      if (!n.hardware_address.empty() && n.hardware_type <= 0xff) {
        c.hardware_type = static_cast<std::uint8_t>(n.hardware_type);
        c.hardware_address = n.hardware_address;
      } else {
        c.hardware_type = 0;
      }
      clients.push_back(std::move(c));
      break;
    }
  }
  return clients;
}
