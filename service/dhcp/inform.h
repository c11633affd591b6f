// One round of DHCPINFORM on the given interfaces.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "service/common/discovered_url.h"
#include "service/common/trace.h"
#include "service/dhcp/inform_transport.h"
#include "service/dhcp/packet.h"

struct DhcpInformOutcome {
  int asked = 0;                    // interfaces an INFORM went out on
  int answered = 0;                 // of those, the ones whose ACK or NAK came back
  std::vector<DiscoveredUrl> urls;  // valid option 252 URLs, in the order they came, no repeats
};

// Broadcasts an INFORM on each interface from its client port on transport and collects the
// ACKs until passes, by the transport's clock. An interface is done at its first ACK with a
// valid option 252, or after its first ACK without one once a second server has had its time
// (reply_wait.h). An interface whose port or device cannot be bound (no privilege, port
// taken) is not asked. Each INFORM, reply and refusal goes to the trace.
DhcpInformOutcome dhcp_inform(InformTransport& transport, const std::vector<DhcpClient>& interfaces,
                              std::chrono::steady_clock::time_point until,
                              std::chrono::steady_clock::duration second_server_wait,
                              const Trace& trace);
