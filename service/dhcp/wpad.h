// The WPAD option (252) that DHCP hands out.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "service/common/clock.h"
#include "service/common/discovered_url.h"
#include "service/common/trace.h"
#include "service/dhcp/inform_transport.h"
#include "service/dhcp/lease_sources.h"
#include "service/dhcp/packet.h"

// http:// and https:// URLs from DHCPINFORM replies on each up, non-loopback IPv4
// interface (where the client port can be bound); when no interface answers, from the
// lease sources in their order. The INFORM round takes at most DHCP_WAIT, each source
// LEASE_SOURCE_WAIT; all returns by deadline, read on now. What each step asked and got
// goes to trace.
std::vector<DiscoveredUrl> dhcp_wpad_urls(std::chrono::steady_clock::time_point deadline,
                                          ReadClock now, const Trace& trace);

// The same on the given interfaces, through transport and by its clock, with the given
// lease sources in place of the system's.
std::vector<DiscoveredUrl> dhcp_wpad_urls(InformTransport& transport,
                                          const std::vector<DhcpClient>& interfaces,
                                          const std::vector<LeaseSource>& sources,
                                          std::chrono::steady_clock::time_point deadline,
                                          const Trace& trace);
