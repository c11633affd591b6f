// The machine's network interfaces, walked anew by each step that needs them (a query's
// DHCP step, and its evaluation's myIpAddress() and myIpAddressEx()), so that each sees
// them as they are when it asks.
#pragma once

#include <array>
#include <cstdint>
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

// In the kernel's order. None when they cannot be read: no step then has an interface to
// ask or an address to give, as on a machine without any.
std::vector<NetworkInterface> network_interfaces();
