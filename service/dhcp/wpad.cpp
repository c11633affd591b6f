#include "service/dhcp/wpad.h"

#include <algorithm>
#include <string>

#include "service/common/budget.h"
#include "service/dhcp/inform.h"
#include "service/dhcp/interfaces.h"
#include "service/dhcp/udp_inform_transport.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::vector<DiscoveredUrl> dhcp_wpad_urls(InformTransport& transport,
                                          const std::vector<DhcpClient>& interfaces,
                                          const std::vector<LeaseSource>& sources,
                                          Clock::time_point deadline, const Trace& trace) {
  const DhcpInformOutcome outcome =
      dhcp_inform(transport, interfaces, inform_until(transport.now(), deadline),
                  DHCP_SECOND_SERVER_WAIT, trace);
  // An ACK without the option is the network's own answer; old leases must not overrule it.
  if (outcome.answered > 0)
    return outcome.urls;
  trace.event(TraceStep::DHCP, outcome.asked > 0
                                   ? "no interface answered: reading the lease sources"
                                   : "no interface asked: reading the lease sources");
  std::vector<DiscoveredUrl> urls;
  for (const LeaseSource& source : sources) {
    const Clock::time_point now = transport.now();
    if (now >= deadline) {
      trace.event(TraceStep::DHCP, "out of time before " + source.name);
      break;
    }
    std::vector<std::string> found = source.read(lease_source_until(now, deadline), trace);
    trace.event(TraceStep::DHCP, source.name + ": " + std::to_string(found.size()) +
                                     (found.size() == 1 ? " URL" : " URLs"));
    for (std::string& url : found)
      add_discovered(urls, {std::move(url), "lease source " + source.name});
  }
  return urls;
}

std::vector<DiscoveredUrl> dhcp_wpad_urls(Clock::time_point deadline, ReadClock now,
                                          const Trace& trace) {
  UdpInformTransport udp(now);
  return dhcp_wpad_urls(udp, dhcp_interfaces(), system_lease_sources("", now), deadline, trace);
}
