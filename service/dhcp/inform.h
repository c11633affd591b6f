// One round of DHCPINFORM on the given interfaces.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "service/dhcp/packet.h"

struct DhcpInformOutcome {
  int asked = 0;                  // interfaces an INFORM went out on
  int answered = 0;               // of those, the ones whose ACK came back
  std::vector<std::string> urls;  // valid option 252 URLs, in interface order, no repeats
};

// Broadcasts an INFORM on each interface from the DHCP client port and collects the ACKs
// until every asked interface has answered or until passes. An interface whose port or
// device cannot be bound (no privilege, port taken) is not asked.
DhcpInformOutcome dhcp_inform(const std::vector<DhcpClient>& interfaces,
                              std::chrono::steady_clock::time_point until);
