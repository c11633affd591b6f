// The interfaces a DHCPINFORM goes out on.
#pragma once

#include <vector>

#include "service/dhcp/packet.h"

// Every up, non-loopback interface with an IPv4 address (its first), with its hardware
// address where it has one.
std::vector<DhcpClient> dhcp_interfaces();
