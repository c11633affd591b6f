// The INFORM round on this machine: a UDP socket bound to the client port of each device,
// the clock it is given.
#pragma once

#include <utility>
#include <vector>

#include "service/common/clock.h"
#include "service/dhcp/inform_transport.h"

class UdpInformTransport final : public InformTransport {
 public:
  explicit UdpInformTransport(ReadClock now) : now_(std::move(now)) {}
  UdpInformTransport(const UdpInformTransport&) = delete;
  UdpInformTransport& operator=(const UdpInformTransport&) = delete;
  ~UdpInformTransport() override;

  Result<Port> open(const std::string& device) override;
  Result<Done> send(Port port, const std::vector<std::uint8_t>& datagram) override;
  std::optional<std::vector<bool>> wait(const std::vector<Port>& ports, QueryTime until) override;
  std::optional<InformDatagram> receive(Port port) override;
  bool port_shared(Port port) override;
  void close(Port port) override;
  QueryTime now() const override { return now_(); }

 private:
  ReadClock now_;
  std::vector<int> sockets_;  // a port is its index here; -1 once closed
};
