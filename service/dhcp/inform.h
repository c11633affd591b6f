// One round of DHCPINFORM on the given interfaces.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "service/common/trace.h"
#include "service/dhcp/packet.h"

struct DhcpInformOutcome {
  int asked = 0;                  // interfaces an INFORM went out on
  int answered = 0;               // of those, the ones whose ACK or NAK came back
  std::vector<std::string> urls;  // valid option 252 URLs, in the order they came, no repeats
};

// Broadcasts an INFORM on each interface from the DHCP client port and collects the ACKs
// until passes. An interface is done at its first ACK with a valid option 252, or after its
// first ACK without one, once second_server_wait or half the time that ACK took, whichever
// is longer, has passed: a second server's ACK with it still counts. An interface whose port or
// device cannot be bound (no privilege, port taken) is not asked. Each INFORM, reply and refusal
// goes to the trace.
DhcpInformOutcome dhcp_inform(const std::vector<DhcpClient>& interfaces,
                              std::chrono::steady_clock::time_point until,
                              std::chrono::steady_clock::duration second_server_wait,
                              const Trace& trace);
