#include "service/dhcp/interfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace {

DhcpClient* find_client(std::vector<DhcpClient>& clients, const char* name) {
  for (DhcpClient& c : clients) {
    if (c.interface_name == name)
      return &c;
  }
  return nullptr;
}

}  // namespace

std::vector<DhcpClient> dhcp_interfaces() {
  std::vector<DhcpClient> clients;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return clients;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET)
      continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0)
      continue;
    if (find_client(clients, i->ifa_name) != nullptr)
      continue;
    DhcpClient c;
    c.interface_name = i->ifa_name;
    std::memcpy(c.address.data(), &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, 4);
    if (c.address[0] == 127)
      continue;
    clients.push_back(std::move(c));
  }
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET)
      continue;
    DhcpClient* c = find_client(clients, i->ifa_name);
    if (c == nullptr)
      continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
    const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
    // DHCP's htype takes the ARP hardware numbers, which are small; others go unnamed.
    if (length == 0 || link->sll_hatype > 0xff) {
      c->hardware_type = 0;
      c->hardware_address.clear();
      continue;
    }
    c->hardware_type = static_cast<std::uint8_t>(link->sll_hatype);
    c->hardware_address.assign(link->sll_addr, link->sll_addr + length);
  }
  freeifaddrs(list);
  for (DhcpClient& c : clients) {
    if (c.hardware_address.empty())
      c.hardware_type = 0;
  }
  return clients;
}
