// What an INFORM round needs of the network and the clock: each interface's client port, its
// datagrams, the time. The machine's UDP sockets (udp_inform_transport.h) or a test's link.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/common/clock.h"
#include "service/common/result.h"

// Big enough for any reply a 1500-byte link carries; longer ones are cut and then refused.
constexpr std::size_t DHCP_REPLY_MAX_BYTES = 1500;

struct InformDatagram {
  std::vector<std::uint8_t> bytes;  // at most DHCP_REPLY_MAX_BYTES of it
  std::size_t size = 0;             // as it was sent: more than bytes.size() when cut
  std::array<std::uint8_t, 4> sender{};
};

class InformTransport {
 public:
  using Port = int;

  virtual ~InformTransport() = default;
  // The DHCP client port bound on the device, or what failed.
  virtual Result<Port> open(const std::string& device) = 0;
  // Broadcasts the datagram from port to the server port, or says what failed.
  virtual Result<Done> send(Port port, const std::vector<std::uint8_t>& datagram) = 0;
  // Waits until a datagram waits on one of ports or until passes: for each, whether one
  // waits. None when waiting itself failed.
  virtual std::optional<std::vector<bool>> wait(const std::vector<Port>& ports,
                                                QueryTime until) = 0;
  // The next datagram waiting on port, or none.
  virtual std::optional<InformDatagram> receive(Port port) = 0;
  // Whether another socket of this machine is bound to the client port as well (a DHCP
  // client's): a reply sent to this address then goes to one of them, often not this one.
  virtual bool port_shared(Port port) = 0;
  // Lets the client port go: the round on it is over.
  virtual void close(Port port) = 0;
  virtual QueryTime now() const = 0;
};
