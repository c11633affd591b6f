#include "service/dhcp/udp_inform_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "service/common/bounded_file.h"
#include "service/common/deadline.h"
#include "service/dhcp/packet.h"

namespace {

std::string error_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// A UDP socket on the client port of one device, or what failed.
Result<int> client_port_socket(const std::string& device) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return Failure{error_text("no socket")};
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                 static_cast<socklen_t>(device.size())) != 0) {
    Failure failure{error_text("cannot bind to the device")};
    ::close(fd);
    return failure;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(DHCP_CLIENT_PORT);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    Failure failure{error_text("cannot bind the client port")};
    ::close(fd);
    return failure;
  }
  return fd;
}

// Whether /proc/net/udp (this network namespace's sockets) lists a socket on the client
// port other than the one of inode.
bool other_client_port_socket(ino_t inode) {
  const std::optional<std::string> table =
      read_bounded_file("/proc/net/udp", SYSTEM_FILE_MAX_BYTES);
  if (!table)
    return false;
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", DHCP_CLIENT_PORT);
  std::istringstream lines(*table);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, skipped;
    fields >> slot >> local >> remote;
    // st, tx_queue:rx_queue, tr:tm->when, retrnsmt, uid, timeout, then the inode.
    for (int i = 0; i < 6; ++i)
      fields >> skipped;
    unsigned long long socket_inode = 0;
    if (fields >> socket_inode && local.size() > 5 &&
        local.compare(local.size() - 5, 5, port) == 0 && socket_inode != inode)
      return true;
  }
  return false;
}

}  // namespace

UdpInformTransport::~UdpInformTransport() {
  for (const int fd : sockets_) {
    if (fd >= 0)
      ::close(fd);
  }
}

Result<InformTransport::Port> UdpInformTransport::open(const std::string& device) {
  const Result<int> fd = client_port_socket(device);
  if (!fd)
    return Failure{fd.reason()};
  sockets_.push_back(*fd);
  return static_cast<Port>(sockets_.size() - 1);
}

Result<Done> UdpInformTransport::send(Port port, const std::vector<std::uint8_t>& datagram) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(DHCP_SERVER_PORT);
  server.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const ssize_t sent =
      sendto(sockets_.at(static_cast<std::size_t>(port)), datagram.data(), datagram.size(), 0,
             reinterpret_cast<const sockaddr*>(&server), sizeof server);
  if (sent == static_cast<ssize_t>(datagram.size()))
    return Done{};
  return Failure{std::strerror(errno)};
}

std::optional<std::vector<bool>> UdpInformTransport::wait(const std::vector<Port>& ports,
                                                          QueryTime until) {
  std::vector<pollfd> fds;
  for (const Port port : ports)
    fds.push_back({sockets_.at(static_cast<std::size_t>(port)), POLLIN, 0});
  std::vector<bool> ready(ports.size(), false);
  if (poll(fds.data(), fds.size(), milliseconds_until({until, now_})) < 0)
    return errno == EINTR ? std::optional(ready) : std::nullopt;
  for (std::size_t i = 0; i < fds.size(); ++i)
    ready[i] = (fds[i].revents & POLLIN) != 0;
  return ready;
}

std::optional<InformDatagram> UdpInformTransport::receive(Port port) {
  InformDatagram d;
  d.bytes.resize(DHCP_REPLY_MAX_BYTES);
  sockaddr_in from{};
  socklen_t from_size = sizeof from;
  // MSG_TRUNC: the size as sent, so that a cut datagram is known for one.
  const ssize_t got =
      recvfrom(sockets_.at(static_cast<std::size_t>(port)), d.bytes.data(), d.bytes.size(),
               MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &from_size);
  if (got < 0)
    return std::nullopt;
  d.size = static_cast<std::size_t>(got);
  d.bytes.resize(std::min(d.size, d.bytes.size()));
  std::memcpy(d.sender.data(), &from.sin_addr, d.sender.size());
  return d;
}

bool UdpInformTransport::port_shared(Port port) {
  struct stat own = {};
  return fstat(sockets_.at(static_cast<std::size_t>(port)), &own) == 0 &&
         other_client_port_socket(own.st_ino);
}

void UdpInformTransport::close(Port port) {
  int& fd = sockets_.at(static_cast<std::size_t>(port));
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}
