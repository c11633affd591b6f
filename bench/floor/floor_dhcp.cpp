#include "bench/floor/floor_dhcp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t FIXED_PART = 236;  // op .. file, before the magic cookie
constexpr std::array<std::uint8_t, 4> MAGIC{99, 130, 83, 99};
constexpr std::uint8_t OPTION_MESSAGE_TYPE = 53, OPTION_PARAMETERS = 55, OPTION_WPAD = 252,
                       OPTION_END = 255, MESSAGE_INFORM = 8, MESSAGE_ACK = 5;

struct Interface {
  in_addr address{};
  std::array<std::uint8_t, 6> mac{};
};

bool interface_of(int fd, const std::string& name, Interface& out) {
  ifreq request{};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFHWADDR, &request) != 0)
    return false;
  std::memcpy(out.mac.data(), request.ifr_hwaddr.sa_data, out.mac.size());
  if (ioctl(fd, SIOCGIFADDR, &request) != 0)
    return false;
  out.address = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr)->sin_addr;
  return true;
}

// RFC 2131: a BOOTREQUEST with ciaddr set, asking for option 252.
std::vector<std::uint8_t> inform(const Interface& iface, std::uint32_t xid) {
  std::vector<std::uint8_t> p(FIXED_PART, 0);
  p[0] = 1;  // BOOTREQUEST
  p[1] = 1;  // Ethernet
  p[2] = static_cast<std::uint8_t>(iface.mac.size());
  std::memcpy(&p[4], &xid, sizeof xid);
  std::memcpy(&p[12], &iface.address, sizeof iface.address);
  std::memcpy(&p[28], iface.mac.data(), iface.mac.size());
  p.insert(p.end(), MAGIC.begin(), MAGIC.end());
  p.insert(p.end(),
           {OPTION_MESSAGE_TYPE, 1, MESSAGE_INFORM, OPTION_PARAMETERS, 1, OPTION_WPAD, OPTION_END});
  return p;
}

// Whether data is the ACK for xid; its option 252 into url.
bool ack_for(const std::uint8_t* data, std::size_t size, std::uint32_t xid, std::string& url) {
  if (size < FIXED_PART + MAGIC.size() || data[0] != 2 || std::memcmp(&data[4], &xid, 4) != 0 ||
      std::memcmp(&data[FIXED_PART], MAGIC.data(), MAGIC.size()) != 0)
    return false;
  bool ack = false;
  std::size_t i = FIXED_PART + MAGIC.size();
  while (i < size && data[i] != OPTION_END) {
    if (data[i] == 0) {
      ++i;
      continue;
    }
    if (i + 1 >= size || i + 2 + data[i + 1] > size)
      return false;
    const std::uint8_t code = data[i], length = data[i + 1];
    if (code == OPTION_MESSAGE_TYPE && length == 1)
      ack = data[i + 2] == MESSAGE_ACK;
    if (code == OPTION_WPAD)
      url.assign(reinterpret_cast<const char*>(&data[i + 2]), length);
    i += 2 + length;
  }
  // Some servers count the terminating NUL in the option.
  while (!url.empty() && url.back() == '\0')
    url.pop_back();
  return ack;
}

}  // namespace

FloorInform floor_dhcp_inform(const std::string& interface, std::chrono::milliseconds wait) {
  FloorInform outcome;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return outcome;
  Interface iface;
  const int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(68);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(67);
  server.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  std::uint32_t xid = 0;
  if (!interface_of(fd, interface, iface) ||
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interface.c_str(),
                 static_cast<socklen_t>(interface.size())) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      getrandom(&xid, sizeof xid, 0) != sizeof xid) {
    close(fd);
    return outcome;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &iface.address, text, sizeof text);
  outcome.my_ip = text;
  const std::vector<std::uint8_t> request = inform(iface, xid);
  const Clock::time_point until = Clock::now() + wait;
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&server),
             sizeof server) == static_cast<ssize_t>(request.size())) {
    std::array<std::uint8_t, 1500> reply;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
        break;
      const ssize_t got = recv(fd, reply.data(), reply.size(), 0);
      if (got > 0 && ack_for(reply.data(), static_cast<std::size_t>(got), xid, outcome.wpad_url)) {
        outcome.answered = true;
        break;
      }
      outcome.wpad_url.clear();
    }
  }
  close(fd);
  return outcome;
}
