// The addresses a PAC script's myIpAddress() and myIpAddressEx() answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// IPv4 address of the interface that carries the default route, else of the first up
// non-loopback interface; none when there is none.
std::optional<std::string> local_ipv4_address();

struct InterfaceAddress {
  std::string name;
  unsigned flags = 0;                     // IFF_* of the interface
  std::array<std::uint8_t, 4> address{};  // network order
};

// The same choice over a /proc/net/route text (none when it could not be read) and the
// machine's IPv4 addresses.
std::optional<std::string> local_ipv4_address(const std::optional<std::string>& proc_net_route,
                                              const std::vector<InterfaceAddress>& addresses);

// Every address of the machine's up, non-loopback interfaces, IPv6 before IPv4 (as
// getaddrinfo orders them), link-local IPv6 left out: what myIpAddressEx() answers.
std::vector<std::string> local_addresses();
