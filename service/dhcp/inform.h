// One round of DHCPINFORM on the given interfaces.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "service/common/clock.h"
#include "service/common/discovered_url.h"
#include "service/common/trace.h"
#include "service/dhcp/inform_memory.h"
#include "service/dhcp/inform_transport.h"
#include "service/dhcp/packet.h"

struct DhcpInformOutcome {
  int asked = 0;                    // interfaces an INFORM went out on, or whose answer was reused
  int replied = 0;                  // of those, the ones whose ACK or NAK came back
  std::vector<DiscoveredUrl> urls;  // valid option 252 URLs, in the order they came, no repeats
  bool cut = false;                 // the work beside the round ended it
};

// Work done beside the round while its INFORMs are in flight, one bounded piece a call:
// whether there is more, none, or the round is to end now.
enum class BesideRound { more, finished, ends_round };
using RoundCompanion = std::function<BesideRound()>;

// Broadcasts an INFORM on each interface from its client port on transport and collects the
// ACKs until passes, by the transport's clock. An interface is done at its first ACK with a
// valid option 252, or after its first ACK without one once a second server has had its time
// (reply_wait.h). An interface whose port or device cannot be bound (no privilege, port
// taken) is not asked. An interface whose round began less than DHCP_INFORM_INTERVAL ago
// is not asked either: its answer then, or its silence, is taken again from memory, where
// each round's is kept. beside, when given, runs between the waits until it says it is
// finished; replies meanwhile wait in their sockets. Each INFORM, reply and refusal goes
// to the trace.
DhcpInformOutcome dhcp_inform(InformTransport& transport, const std::vector<DhcpClient>& interfaces,
                              QueryTime until, QueryClock::duration second_server_wait,
                              InformMemory& memory, const Trace& trace,
                              const RoundCompanion& beside = {});
