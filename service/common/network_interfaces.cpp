#include "service/common/network_interfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace {

NetworkInterface& entry_for(std::vector<NetworkInterface>& interfaces, const ifaddrs& i) {
  for (NetworkInterface& n : interfaces) {
    if (n.name == i.ifa_name)
      return n;
  }
  NetworkInterface& added = interfaces.emplace_back();
  added.name = i.ifa_name;
  added.flags = i.ifa_flags;
  return added;
}

void add_address(NetworkInterface& n, const sockaddr& address) {
  if (address.sa_family == AF_INET) {
    std::array<std::uint8_t, 4> a{};
    std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in&>(address).sin_addr, a.size());
    n.ipv4.push_back(a);
  } else if (address.sa_family == AF_INET6) {
    std::array<std::uint8_t, 16> a{};
    std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, a.size());
    n.ipv6.push_back(a);
  } else if (address.sa_family == AF_PACKET) {
    const auto& link = reinterpret_cast<const sockaddr_ll&>(address);
    const std::size_t length = std::min<std::size_t>(link.sll_halen, sizeof link.sll_addr);
    n.hardware_type = link.sll_hatype;
    n.hardware_address.assign(link.sll_addr, link.sll_addr + length);
  }
}

}  // namespace

std::vector<NetworkInterface> network_interfaces() {
  std::vector<NetworkInterface> interfaces;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return {};
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr != nullptr)
      add_address(entry_for(interfaces, *i), *i->ifa_addr);
  }
  freeifaddrs(list);
  return interfaces;
}
