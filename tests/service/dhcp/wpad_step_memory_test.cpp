// The DHCP step's memory of each interface's last round, over two steps on one fake link
// and clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "service/common/limits.h"
#include "service/dhcp/dhcp_step.h"
#include "tests/service/dhcp/fake_inform_link.h"
#include "tests/service/dhcp/scripted_step.h"
#include "tests/service/dhcp/trace_capture.h"

namespace {

using namespace scripted_step;

// Two steps on one link, the second `later` after the first began: within the interval it
// sends nothing and gives the first one's answer, or silence, again.
struct MemoryCase {
  const char* name;
  std::vector<ScriptedReply> replies;  // to_inform 2: the second step's round
  QueryClock::duration later;
  DhcpClient second_client;
  Urls second_urls;
  std::size_t informs;  // on c0 over both steps
  QueryClock::duration second_takes;
  std::string traced;  // in the second step's trace
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.name;
}

class DhcpStepMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(DhcpStepMemory, OneRoundPerInterfacePerInterval) {
  const MemoryCase& c = GetParam();
  FakeInformLink link;
  link.add_device("c0", c.replies);
  InformMemory memory;
  const std::vector<LeaseSource> none;
  TraceCapture first;
  dhcp_step_urls(link, {client("c0", 2)}, none, memory, link.now() + DHCP_STEP_LIMIT,
                 first.trace());
  link.advance_to(link.start() + c.later);
  const QueryTime second_start = link.now();
  TraceCapture second;
  const Urls urls = urls_of(dhcp_step_urls(link, {c.second_client}, none, memory,
                                           link.now() + DHCP_STEP_LIMIT, second.trace()));
  EXPECT_EQ(urls, c.second_urls);
  EXPECT_EQ(link.informs_sent("c0").size(), c.informs);
  EXPECT_EQ(link.now() - second_start, c.second_takes);
  EXPECT_NE(second.text().find(c.traced), std::string::npos) << c.traced << "\n" << second.text();
}

DhcpClient with_address(DhcpClient c, std::uint8_t last_byte) {
  c.address[3] = last_byte;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DhcpStepMemory,
    testing::Values(MemoryCase{"answer_reused_within_the_interval",
                               {ack(2ms, SERVER_URL), ack(2ms, SECOND_URL, 2)},
                               DHCP_INFORM_INTERVAL - 1ms,
                               client("c0", 2),
                               {SERVER_URL},
                               1,
                               0ms,
                               "dhcp c0: answer of 1.0 s ago reused, option 252 \"" + SERVER_URL +
                                   "\""},
                    MemoryCase{"answer_without_url_reused",
                               {ack_without_wpad(2ms)},
                               400ms,
                               client("c0", 2),
                               {},
                               1,
                               0ms,
                               "dhcp c0: answer of 0.4 s ago reused, no option 252"},
                    MemoryCase{"silence_reused_without_a_wait",
                               {},
                               DHCP_WAIT + 150ms,
                               client("c0", 2),
                               {},
                               2,  // the round's own repeat
                               0ms,
                               "dhcp c0: silence of 0.4 s ago reused"},
                    // Silent last time: one INFORM, no repeat halfway.
                    MemoryCase{"silent_link_asked_again_once_without_a_repeat",
                               {},
                               DHCP_INFORM_INTERVAL,
                               client("c0", 2),
                               {},
                               3,
                               DHCP_WAIT,
                               "dhcp c0: no answer"},
                    MemoryCase{"lost_inform_after_an_answer_is_still_repeated",
                               {ack(2ms, SERVER_URL), ack(2ms, SECOND_URL, 3)},
                               DHCP_INFORM_INTERVAL,
                               client("c0", 2),
                               {SECOND_URL},
                               3,
                               DHCP_WAIT / 2 + 2ms,
                               "dhcp c0: DHCPINFORM sent again"},
                    MemoryCase{"asked_again_once_the_interval_is_over",
                               {ack(2ms, SERVER_URL), ack(2ms, SECOND_URL, 2)},
                               DHCP_INFORM_INTERVAL,
                               client("c0", 2),
                               {SECOND_URL},
                               2,
                               2ms,
                               "dhcp c0: ACK from 10.77.0.1, option 252 \"" + SECOND_URL + "\""},
                    // A new lease is a new interface.
                    MemoryCase{"new_address_is_asked_at_once",
                               {ack(2ms, SERVER_URL), ack(2ms, SECOND_URL, 2)},
                               100ms,
                               with_address(client("c0", 2), 9),
                               {SECOND_URL},
                               2,
                               2ms,
                               "dhcp c0: DHCPINFORM sent from 10.77.0.9"}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

}  // namespace
