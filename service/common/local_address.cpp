#include "service/common/local_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "service/common/bounded_file.h"
#include "service/common/network_interfaces.h"

namespace {

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
      ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t')
      ++at;
    if (at > start)
      fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

std::optional<unsigned long> number(std::string_view text, int base) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The interface of the IPv4 default route with the lowest metric.
std::optional<std::string> default_route_interface(std::string_view table) {
  std::optional<std::string> best;
  unsigned long best_metric = 0;
  bool header = true;
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    if (std::exchange(header, false))
      continue;
    const std::vector<std::string_view> f = fields_of(line);
    if (f.size() < 8)
      continue;
    const auto destination = number(f[1], 16);
    const auto flags = number(f[3], 16);
    const auto metric = number(f[6], 10);
    const auto mask = number(f[7], 16);
    if (!destination || !flags || !metric || !mask)
      continue;
    if (*destination != 0 || *mask != 0 || (*flags & RTF_UP) == 0)
      continue;
    if (!best || *metric < best_metric) {
      best = std::string(f[0]);
      best_metric = *metric;
    }
  }
  return best;
}

bool usable(const InterfaceAddress& a) {
  return (a.flags & IFF_UP) != 0 && (a.flags & IFF_LOOPBACK) == 0 && a.address[0] != 127 &&
         a.address != std::array<std::uint8_t, 4>{};
}

std::string dotted(const std::array<std::uint8_t, 4>& a) {
  return std::to_string(a[0]) + '.' + std::to_string(a[1]) + '.' + std::to_string(a[2]) + '.' +
         std::to_string(a[3]);
}

std::vector<InterfaceAddress> machine_addresses() {
  std::vector<InterfaceAddress> out;
  for (const NetworkInterface& n : network_interfaces()) {
    for (const auto& address : n.ipv4)
      out.push_back({n.name, n.flags, address});
  }
  return out;
}

}  // namespace

std::optional<std::string> local_ipv4_address(const std::optional<std::string>& proc_net_route,
                                              const std::vector<InterfaceAddress>& addresses) {
  const std::optional<std::string> route_interface =
      proc_net_route ? default_route_interface(*proc_net_route) : std::nullopt;
  if (route_interface) {
    for (const InterfaceAddress& a : addresses) {
      if (a.name == *route_interface && usable(a))
        return dotted(a.address);
    }
  }
  for (const InterfaceAddress& a : addresses) {
    if (usable(a))
      return dotted(a.address);
  }
  return std::nullopt;
}

std::optional<std::string> local_ipv4_address() {
  return local_ipv4_address(read_bounded_file("/proc/net/route", SYSTEM_FILE_MAX_BYTES),
                            machine_addresses());
}

std::vector<std::string> local_addresses() {
  std::vector<std::string> v6;
  std::vector<std::string> v4;
  char text[INET6_ADDRSTRLEN] = {};
  for (const NetworkInterface& n : network_interfaces()) {
    if ((n.flags & IFF_UP) == 0 || (n.flags & IFF_LOOPBACK) != 0)
      continue;
    for (const auto& address : n.ipv6) {
      in6_addr in6{};
      std::memcpy(&in6, address.data(), sizeof in6);
      if (!IN6_IS_ADDR_LINKLOCAL(&in6) && !IN6_IS_ADDR_LOOPBACK(&in6) &&
          inet_ntop(AF_INET6, &in6, text, sizeof text))
        v6.emplace_back(text);
    }
    for (const auto& address : n.ipv4) {
      if (inet_ntop(AF_INET, address.data(), text, sizeof text))
        v4.emplace_back(text);
    }
  }
  v6.insert(v6.end(), v4.begin(), v4.end());
  return v6;
}
