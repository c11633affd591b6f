// What the DHCP step tests on a fake link script: the interfaces, the servers' replies, the
// URLs they hand out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/common/discovered_url.h"
#include "service/dhcp/packet.h"
#include "tests/service/dhcp/fake_inform_link.h"
#include "tests/service/dhcp/reply_to.h"

namespace scripted_step {

using Urls = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline const std::string SERVER_URL = "http://wpad.lab.test/wpad.dat";
inline const std::string SECOND_URL = "http://second.lab.test/wpad.dat";
inline const std::string LEASE_URL = "http://from-lease.lab.test/wpad.dat";

inline Urls urls_of(const std::vector<DiscoveredUrl>& found) {
  Urls urls;
  for (const DiscoveredUrl& f : found)
    urls.push_back(f.url);
  return urls;
}

inline DhcpClient client(const std::string& name, std::uint8_t last_byte) {
  DhcpClient c;
  c.interface_name = name;
  c.address = {10, 77, 0, last_byte};
  c.hardware_address = {0x02, 0, 0, 0, 0, last_byte};
  return c;
}

inline ScriptedReply reply(QueryClock::duration delay, std::uint8_t type,
                           std::optional<std::string> wpad, int to_inform = 1) {
  return {to_inform, delay,
          [type, wpad](const Bytes& inform) { return dhcp_reply_to(inform, type, wpad); }};
}
inline ScriptedReply ack(QueryClock::duration delay, const std::string& wpad, int to_inform = 1) {
  return reply(delay, DHCP_MESSAGE_ACK, wpad, to_inform);
}
inline ScriptedReply ack_without_wpad(QueryClock::duration delay) {
  return reply(delay, DHCP_MESSAGE_ACK, std::nullopt);
}
inline ScriptedReply raw(QueryClock::duration delay, std::function<Bytes(const Bytes&)> datagram) {
  return {1, delay, std::move(datagram)};
}

}  // namespace scripted_step
