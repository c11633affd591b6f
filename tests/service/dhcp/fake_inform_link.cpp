#include "tests/service/dhcp/fake_inform_link.h"

#include <algorithm>
#include <string>

namespace {

// A round that waits more often than this is looping without moving on.
constexpr int MAX_WAITS = 10000;

}  // namespace

void FakeInformLink::add_device(const std::string& name, std::vector<ScriptedReply> replies) {
  devices_[name].replies = std::move(replies);
}

void FakeInformLink::share_port(const std::string& name) {
  devices_[name].shared = true;
}

void FakeInformLink::add_unsendable_device(const std::string& name) {
  devices_[name].sendable = false;
}

void FakeInformLink::advance_to(QueryTime t) {
  now_ = std::max(now_, t);
}

std::vector<QueryClock::duration> FakeInformLink::informs_sent(const std::string& device) const {
  const auto d = devices_.find(device);
  return d == devices_.end() ? std::vector<QueryClock::duration>() : d->second.sent;
}

int FakeInformLink::ports_open() const {
  return static_cast<int>(
      std::count_if(ports_.begin(), ports_.end(), [](const OpenPort& p) { return p.open; }));
}

Result<InformTransport::Port> FakeInformLink::open(const std::string& device) {
  if (devices_.count(device) == 0)
    return Failure{"cannot bind the client port: Permission denied"};
  ports_.push_back({device, true, {}});
  return static_cast<Port>(ports_.size() - 1);
}

FakeInformLink::OpenPort& FakeInformLink::port_at(Port port) {
  OpenPort& p = ports_.at(static_cast<std::size_t>(port));
  if (!p.open)
    fake_link_misused("port " + std::to_string(port) + " used after it was closed");
  return p;
}

Result<Done> FakeInformLink::send(Port port, const std::vector<std::uint8_t>& datagram) {
  OpenPort& p = port_at(port);
  Device& device = devices_.at(p.device);
  if (!device.sendable)
    return Failure{"Network is unreachable"};
  device.sent.push_back(now_ - start_);
  const int nth = static_cast<int>(device.sent.size());
  for (const ScriptedReply& r : device.replies) {
    if (r.to_inform != nth)
      continue;
    InformDatagram d;
    d.bytes = r.datagram(datagram);
    // Cut as a socket's buffer cuts it.
    d.size = d.bytes.size();
    d.bytes.resize(std::min(d.size, DHCP_REPLY_MAX_BYTES));
    d.sender = r.sender;
    p.queue.push_back({now_ + r.delay, std::move(d)});
  }
  std::stable_sort(p.queue.begin(), p.queue.end(),
                   [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
  return Done{};
}

bool FakeInformLink::has_arrived(const OpenPort& port) const {
  return !port.queue.empty() && port.queue.front().at <= now_;
}

std::optional<std::vector<bool>> FakeInformLink::wait(const std::vector<Port>& ports,
                                                      QueryTime until) {
  if (++waits_ > MAX_WAITS) {
    fake_link_misused("the round waited " + std::to_string(MAX_WAITS) + " times");
    return std::nullopt;
  }
  QueryTime wake = until;
  for (const Port port : ports) {
    const OpenPort& p = port_at(port);
    if (!p.queue.empty())
      wake = std::min(wake, p.queue.front().at);
  }
  advance_to(wake);
  std::vector<bool> ready;
  for (const Port port : ports)
    ready.push_back(has_arrived(port_at(port)));
  return ready;
}

std::optional<InformDatagram> FakeInformLink::receive(Port port) {
  OpenPort& p = port_at(port);
  if (!has_arrived(p))
    return std::nullopt;
  InformDatagram d = std::move(p.queue.front().datagram);
  p.queue.erase(p.queue.begin());
  return d;
}

bool FakeInformLink::port_shared(Port port) {
  return devices_.at(port_at(port).device).shared;
}

void FakeInformLink::close(Port port) {
  port_at(port).open = false;
}
