// The INFORM round's transport for tests: scripted DHCP servers behind each device and a
// clock that moves only when a wait has nothing to hand over, so a round of DHCP_WAIT runs
// in microseconds, by the same instants every time.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/dhcp/inform_transport.h"

// One datagram a server sends back to the nth INFORM of a device (1 for the first), after
// delay; made from that INFORM.
struct ScriptedReply {
  int to_inform = 1;
  QueryClock::duration delay{};
  std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& inform)> datagram;
  std::array<std::uint8_t, 4> sender{10, 77, 0, 1};
};

// What a round that misuses the link meets: a failed test, a fuzzer's finding. Each user
// of the link defines it.
void fake_link_misused(const std::string& what);

class FakeInformLink final : public InformTransport {
 public:
  // A device whose client port opens; replies to its INFORMs as scripted. The port of a
  // device not added cannot be bound, as without privileges.
  void add_device(const std::string& name, std::vector<ScriptedReply> replies);
  // A device whose client port another socket holds as well.
  void share_port(const std::string& name);
  // A device whose port opens but where nothing can be sent.
  void add_unsendable_device(const std::string& name);

  QueryTime start() const { return start_; }
  // For the stand-ins of slow lease sources; never backwards.
  void advance_to(QueryTime t);
  // When each INFORM went out on the device, from start().
  std::vector<QueryClock::duration> informs_sent(const std::string& device) const;
  int ports_open() const;

  Result<Port> open(const std::string& device) override;
  Result<Done> send(Port port, const std::vector<std::uint8_t>& datagram) override;
  std::optional<std::vector<bool>> wait(const std::vector<Port>& ports, QueryTime until) override;
  std::optional<InformDatagram> receive(Port port) override;
  bool port_shared(Port port) override;
  void close(Port port) override;
  QueryTime now() const override { return now_; }

 private:
  struct Device {
    std::vector<ScriptedReply> replies;
    bool sendable = true;
    bool shared = false;
    std::vector<QueryClock::duration> sent;
  };
  struct Arrival {
    QueryTime at;
    InformDatagram datagram;
  };
  struct OpenPort {
    std::string device;
    bool open = true;
    std::vector<Arrival> queue;  // in order of arrival
  };
  bool has_arrived(const OpenPort& port) const;
  OpenPort& port_at(Port port);

  // Far from zero, as a steady clock is: nothing may take the epoch for "unset".
  QueryTime start_ = QueryTime() + std::chrono::hours(1);
  QueryTime now_ = start_;
  std::map<std::string, Device> devices_;
  std::vector<OpenPort> ports_;
  int waits_ = 0;
};
