// The DHCP step: the WPAD option (252) that DHCP hands out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "service/common/clock.h"
#include "service/common/discovered_url.h"
#include "service/common/query_steps.h"
#include "service/common/trace.h"
#include "service/dhcp/inform_memory.h"
#include "service/dhcp/inform_transport.h"
#include "service/dhcp/lease_sources.h"
#include "service/dhcp/packet.h"

// http:// and https:// URLs from DHCPINFORM replies on each up, non-loopback IPv4
// interface (where the client port can be bound; an interface asked less than
// DHCP_INFORM_INTERVAL ago gives that answer again), and from the lease sources in their
// order, read while the INFORMs are in flight. URLs from either end the step: the round's
// first, else the sources'. The INFORM round takes at most DHCP_WAIT, each source
// LEASE_SOURCE_WAIT; all returns by deadline, read on the step's clock. What each step
// asked and got, and which gave the URL, goes to trace.
class DhcpStep final : public DhcpUrlSource {
 public:
  explicit DhcpStep(ReadClock now) : now_(std::move(now)) {}
  std::vector<DiscoveredUrl> dhcp_urls(QueryTime deadline, const Trace& trace) override;

 private:
  ReadClock now_;
};

// The same on the given interfaces, through transport and by its clock, with the given
// lease sources and memory of past rounds in place of the system's.
std::vector<DiscoveredUrl> dhcp_step_urls(InformTransport& transport,
                                          const std::vector<DhcpClient>& interfaces,
                                          const std::vector<LeaseSource>& sources,
                                          InformMemory& memory, QueryTime deadline,
                                          const Trace& trace);
