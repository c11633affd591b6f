// The machine's network interfaces, walked once for every step that needs them: the DHCP
// step's interfaces, the addresses myIpAddress() and myIpAddressEx() answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct NetworkInterface {
  std::string name;
  unsigned flags = 0;                              // IFF_*
  std::vector<std::array<std::uint8_t, 4>> ipv4;   // network order, as the kernel lists them
  std::vector<std::array<std::uint8_t, 16>> ipv6;  // network order, as the kernel lists them
  std::uint16_t hardware_type = 0;                 // ARP hardware type; 0 when none
  std::vector<std::uint8_t> hardware_address;      // empty when none
};

// In the kernel's order; none when they cannot be read.
std::optional<std::vector<NetworkInterface>> network_interfaces();
