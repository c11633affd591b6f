// The INFORM round over the fake link, with servers that answer whatever the input says:
// replies built from the INFORM with any message type and option 252, or any bytes at all,
// at any delay, to any of the INFORMs; two rounds in turn, the second perhaps inside the
// first's interval, so that it answers from memory. Whatever comes back, no URL is one that
// no reply held, none comes twice, every round ends by its deadline, and no port is left open.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "service/common/budget.h"
#include "service/common/limits.h"
#include "service/dhcp/inform.h"
#include "service/dhcp/wpad_url.h"
#include "tests/service/dhcp/fake_inform_link.h"
#include "tests/service/dhcp/scripted_step.h"

void fake_link_misused(const std::string& what) {
  std::fprintf(stderr, "fake link misused: %s\n", what.c_str());
  std::abort();
}

namespace {

using namespace scripted_step;
using std::chrono::milliseconds;

// The URLs the replies the link handed out could give, as the round would read them.
struct Offered {
  std::set<std::string> urls;

  void note(const Bytes& datagram) {
    for (const std::size_t size :
         {datagram.size(), std::min(datagram.size(), DHCP_REPLY_MAX_BYTES)}) {
      const auto reply = parse_dhcp_reply(datagram.data(), size);
      if (reply && reply->wpad) {
        if (const auto url = checked_wpad_url(*reply->wpad))
          urls.insert(*url);
      }
    }
  }
};

ScriptedReply reply_of(FuzzedDataProvider& input, const std::shared_ptr<Offered>& offered) {
  const int to_inform = input.ConsumeIntegralInRange(1, 3);
  const milliseconds delay{input.ConsumeIntegralInRange(0, 600)};
  const std::uint8_t sender = input.ConsumeIntegral<std::uint8_t>();
  const int kind = input.ConsumeIntegralInRange(0, 2);
  const std::uint8_t type =
      input.ConsumeBool() ? DHCP_MESSAGE_ACK : input.ConsumeIntegral<std::uint8_t>();
  std::optional<std::string> wpad;
  if (input.ConsumeBool())
    wpad = input.ConsumeRandomLengthString(300);
  const std::size_t flip_at = input.ConsumeIntegral<std::uint16_t>();
  const std::uint8_t flip = input.ConsumeIntegral<std::uint8_t>();
  Bytes bytes;
  if (kind == 0) {
    const std::string text = input.ConsumeRandomLengthString(1600);
    bytes.assign(text.begin(), text.end());
  }
  ScriptedReply r{to_inform,
                  delay,
                  [=](const Bytes& inform) {
                    Bytes out = kind == 0 ? bytes : dhcp_reply_to(inform, type, wpad);
                    if (kind == 2 && !out.empty())
                      out[flip_at % out.size()] ^= flip;
                    offered->note(out);
                    return out;
                  },
                  {10, 77, 0, sender}};
  return r;
}

void check_round(FakeInformLink& link, const std::vector<DhcpClient>& clients, InformMemory& memory,
                 milliseconds deadline_after, const Offered& offered) {
  const QueryTime until = inform_until(link.now(), link.now() + deadline_after);
  const DhcpInformOutcome outcome =
      dhcp_inform(link, clients, until, DHCP_SECOND_SERVER_WAIT, memory, Trace());
  FUZZ_CHECK(link.now() <= until);
  FUZZ_CHECK(link.ports_open() == 0);
  FUZZ_CHECK(outcome.answered <= outcome.asked);
  std::set<std::string> seen;
  for (const DiscoveredUrl& url : outcome.urls) {
    FUZZ_CHECK(offered.urls.count(url.url) == 1);
    FUZZ_CHECK(seen.insert(url.url).second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto offered = std::make_shared<Offered>();
  FakeInformLink link;
  std::vector<DhcpClient> clients;
  const int devices = input.ConsumeIntegralInRange(1, 3);
  for (int d = 0; d < devices; ++d) {
    const std::string name = "c" + std::to_string(d);
    std::vector<ScriptedReply> replies;
    const int count = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i)
      replies.push_back(reply_of(input, offered));
    const int kind = input.ConsumeIntegralInRange(0, 3);
    if (kind == 1)
      link.add_unsendable_device(name);
    else if (kind != 2)
      link.add_device(name, std::move(replies));
    if (kind == 3)
      link.share_port(name);
    clients.push_back(client(name, static_cast<std::uint8_t>(d + 2)));
  }
  InformMemory memory;
  const auto step_limit = std::chrono::duration_cast<milliseconds>(DHCP_STEP_LIMIT).count();
  check_round(link, clients, memory,
              milliseconds{input.ConsumeIntegralInRange<long>(0, step_limit)}, *offered);
  link.advance_to(link.now() + milliseconds{input.ConsumeIntegralInRange(0, 2000)});
  check_round(link, clients, memory,
              milliseconds{input.ConsumeIntegralInRange<long>(0, step_limit)}, *offered);
  return 0;
}
