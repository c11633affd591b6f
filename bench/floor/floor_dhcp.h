// The floor's DHCP step: one DHCPINFORM on one interface and the wait for its ACK.
#pragma once

#include <chrono>
#include <string>

struct FloorInform {
  bool answered = false;
  std::string wpad_url;  // option 252 of the ACK, empty without it
  std::string my_ip;     // the interface's IPv4 address, for myIpAddress()
};

FloorInform floor_dhcp_inform(const std::string& interface, std::chrono::milliseconds wait);
