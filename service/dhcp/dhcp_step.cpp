#include "service/dhcp/dhcp_step.h"

#include <algorithm>
#include <string>

#include "service/common/budget.h"
#include "service/dhcp/inform.h"
#include "service/dhcp/interfaces.h"
#include "service/dhcp/udp_inform_transport.h"

namespace {

void add_new(std::vector<DiscoveredUrl>& urls, const std::vector<DiscoveredUrl>& more) {
  for (const DiscoveredUrl& url : more)
    add_discovered(urls, url);
}

// The lease sources in their order, one per call, each within its own bound.
class LeaseReading {
 public:
  LeaseReading(const std::vector<LeaseSource>& sources, QueryTime deadline, InformTransport& clock,
               const Trace& trace)
      : sources_(sources), deadline_(deadline), clock_(clock), trace_(trace) {}

  bool finished() const { return next_ == sources_.size(); }
  void read_next() {
    const LeaseSource& source = sources_[next_++];
    const QueryTime now = clock_.now();
    if (now >= deadline_) {
      trace_.event(TraceStep::DHCP, "out of time before " + source.name);
      next_ = sources_.size();
      return;
    }
    std::vector<std::string> found = source.read(lease_source_until(now, deadline_), trace_);
    trace_.event(TraceStep::DHCP, source.name + ": " + std::to_string(found.size()) +
                                      (found.size() == 1 ? " URL" : " URLs"));
    if (!found.empty() && !names_.empty())
      names_ += ", ";
    if (!found.empty())
      names_ += source.name;
    for (std::string& url : found)
      add_discovered(urls_, {std::move(url), "lease source " + source.name});
  }
  const std::vector<DiscoveredUrl>& urls() const { return urls_; }
  // The sources that gave them.
  const std::string& names() const { return names_; }

 private:
  const std::vector<LeaseSource>& sources_;
  QueryTime deadline_;
  InformTransport& clock_;
  const Trace& trace_;
  std::size_t next_ = 0;
  std::vector<DiscoveredUrl> urls_;
  std::string names_;
};

}  // namespace

std::vector<DiscoveredUrl> dhcp_step_urls(InformTransport& transport,
                                          const std::vector<DhcpClient>& interfaces,
                                          const std::vector<LeaseSource>& sources,
                                          InformMemory& memory, QueryTime deadline,
                                          const Trace& trace) {
  // The sources are local and each bounded, so they are read between the round's waits
  // rather than on a thread of their own: with the machine's DHCP client on the client
  // port, the INFORM's reply may never come to us, and its lease answers at once.
  LeaseReading leases(sources, deadline, transport, trace);
  bool announced = false;
  const RoundCompanion beside = [&] {
    if (!announced) {
      trace.event(TraceStep::DHCP, "reading the lease sources beside the DHCPINFORM");
      announced = true;
    }
    if (!leases.finished())
      leases.read_next();
    if (!leases.finished())
      return BesideRound::more;
    return leases.urls().empty() ? BesideRound::finished : BesideRound::ends_round;
  };
  const DhcpInformOutcome outcome = dhcp_inform(
      transport, interfaces, inform_until(transport.now(), deadline), DHCP_SECOND_SERVER_WAIT,
      memory, trace, sources.empty() ? RoundCompanion() : beside);
  if (outcome.cut) {
    trace.event(TraceStep::DHCP,
                "URL from the lease sources (" + leases.names() + "): the round ends");
    std::vector<DiscoveredUrl> urls = outcome.urls;
    add_new(urls, leases.urls());
    return urls;
  }
  if (!outcome.urls.empty()) {
    trace.event(TraceStep::DHCP, "URL from the DHCPINFORM round");
    std::vector<DiscoveredUrl> urls = outcome.urls;
    add_new(urls, leases.urls());
    return urls;
  }
  if (!leases.finished()) {
    trace.event(TraceStep::DHCP, outcome.asked > 0
                                     ? "no interface gave a URL: reading the lease sources"
                                     : "no interface asked: reading the lease sources");
    while (!leases.finished())
      leases.read_next();
  }
  if (!leases.urls().empty())
    trace.event(TraceStep::DHCP, "URL from the lease sources (" + leases.names() + ")");
  return leases.urls();
}

std::vector<DiscoveredUrl> DhcpStep::dhcp_urls(QueryTime deadline, const Trace& trace) {
  UdpInformTransport udp(now_);
  return dhcp_step_urls(udp, dhcp_interfaces(), system_lease_sources("", now_),
                        machine_inform_memory(), deadline, trace);
}
