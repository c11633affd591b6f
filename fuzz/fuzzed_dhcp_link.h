// The fake link as a fuzzer's input builds it, for the INFORM round's and the DHCP step's
// fuzzers: devices that cannot be bound, cannot send, share their port or answer; servers
// that answer whatever the input says, replies built from the INFORM with any message type
// and option 252 and any length, any bytes at all, or a reply with one byte changed, at any
// delay, to any of the INFORMs. Beside it, what those replies offer: the only URLs a round may
// give.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "service/common/discovered_url.h"
#include "service/dhcp/packet.h"
#include "service/dhcp/wpad_url.h"
#include "tests/service/dhcp/fake_inform_link.h"
#include "tests/service/dhcp/scripted_step.h"

namespace fuzzed_dhcp {

using namespace scripted_step;
using std::chrono::milliseconds;

// Valid URLs the input may pick by number, so that replies and lease sources name the same
// ones often enough to try the repeats.
inline const std::vector<std::string> URLS = {SERVER_URL, SECOND_URL, LEASE_URL,
                                              "https://wpad.lab.test/proxy.pac"};

inline std::string url_or_text(FuzzedDataProvider& input, std::size_t max_length) {
  if (input.ConsumeBool())
    return URLS[input.ConsumeIntegralInRange<std::size_t>(0, URLS.size() - 1)];
  return input.ConsumeRandomLengthString(max_length);
}

// The URLs, each with the origin it must be given, that the replies handed out offer: an
// ACK no longer than the link carries whole, with the xid and the client's hardware address
// of the INFORM it was made from, and a valid option 252.
struct Offered {
  std::set<std::pair<std::string, std::string>> urls;

  void note(const std::string& device, std::uint8_t sender, const Bytes& inform,
            const Bytes& datagram) {
    constexpr std::size_t XID = 4;
    constexpr std::size_t HARDWARE_LENGTH = 2;
    constexpr std::size_t CHADDR = 28;
    if (datagram.size() > DHCP_REPLY_MAX_BYTES || datagram.size() < CHADDR + 16 ||
        inform.size() < CHADDR + 16)
      return;
    const std::size_t hardware_end = CHADDR + std::min<std::size_t>(inform[HARDWARE_LENGTH], 16);
    if (datagram[HARDWARE_LENGTH] != inform[HARDWARE_LENGTH] ||
        !std::equal(inform.begin() + XID, inform.begin() + XID + 4, datagram.begin() + XID) ||
        !std::equal(inform.begin() + CHADDR, inform.begin() + hardware_end,
                    datagram.begin() + CHADDR))
      return;
    const auto reply = parse_dhcp_reply(datagram.data(), datagram.size());
    if (!reply || reply->message_type != DHCP_MESSAGE_ACK || !reply->wpad)
      return;
    if (const auto url = checked_wpad_url(*reply->wpad))
      urls.emplace(*url, "DHCP on " + device + " (server 10.77.0." + std::to_string(sender) + ")");
  }
  void offer(const std::string& url, const std::string& origin) { urls.emplace(url, origin); }
  bool holds(const DiscoveredUrl& found) const {
    return urls.count({found.url, found.origin}) == 1;
  }
  // What a round or a step gave: each URL offered, under its origin, and none twice.
  void check_each_offered_once(const std::vector<DiscoveredUrl>& given) const {
    std::set<std::string> seen;
    for (const DiscoveredUrl& url : given) {
      FUZZ_CHECK(holds(url));
      FUZZ_CHECK(seen.insert(url.url).second);
    }
  }
};

inline ScriptedReply reply_of(FuzzedDataProvider& input, const std::string& device,
                              const std::shared_ptr<Offered>& offered) {
  const int to_inform = input.ConsumeIntegralInRange(1, 3);
  const milliseconds delay{input.ConsumeIntegralInRange(0, 600)};
  const std::uint8_t sender = input.ConsumeIntegral<std::uint8_t>();
  const int kind = input.ConsumeIntegralInRange(0, 2);
  const std::uint8_t type =
      input.ConsumeBool() ? DHCP_MESSAGE_ACK : input.ConsumeIntegral<std::uint8_t>();
  std::optional<std::string> wpad;
  if (input.ConsumeBool())
    wpad = url_or_text(input, 300);
  // Option 0s before the end: a reply the link's buffer cuts after its option 252.
  const std::size_t padding = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 1600) : 0;
  const std::size_t flip_at = input.ConsumeIntegral<std::uint16_t>();
  const std::uint8_t flip = input.ConsumeIntegral<std::uint8_t>();
  Bytes bytes;
  if (kind == 0) {
    const std::string text = input.ConsumeRandomLengthString(1600);
    bytes.assign(text.begin(), text.end());
  }
  return {to_inform,
          delay,
          [=](const Bytes& inform) {
            Bytes out = kind == 0 ? bytes : dhcp_reply_to(inform, type, wpad);
            if (kind != 0)
              out.insert(out.end() - 1, padding, 0);
            if (kind == 2 && !out.empty())
              out[flip_at % out.size()] ^= flip;
            offered->note(device, sender, inform, out);
            return out;
          },
          {10, 77, 0, sender}};
}

// One to three devices c0, c1, ... on link, as the input makes them; their clients.
inline std::vector<DhcpClient> fuzzed_devices(FuzzedDataProvider& input, FakeInformLink& link,
                                              const std::shared_ptr<Offered>& offered) {
  std::vector<DhcpClient> clients;
  const int devices = input.ConsumeIntegralInRange(1, 3);
  for (int d = 0; d < devices; ++d) {
    const std::string name = "c" + std::to_string(d);
    std::vector<ScriptedReply> replies;
    const int count = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i)
      replies.push_back(reply_of(input, name, offered));
    const int kind = input.ConsumeIntegralInRange(0, 3);
    if (kind == 1)
      link.add_unsendable_device(name);
    else if (kind != 2)
      link.add_device(name, std::move(replies));
    if (kind == 3)
      link.share_port(name);
    clients.push_back(client(name, static_cast<std::uint8_t>(d + 2)));
  }
  return clients;
}

}  // namespace fuzzed_dhcp
