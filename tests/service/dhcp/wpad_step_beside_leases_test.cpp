// The DHCP step with lease sources that answer while its INFORM round is in flight, on a
// fake link and clock.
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

// Lease sources read beside the round: a URL from them ends it at once, whatever the round
// still waits for; replies that came meanwhile go first.
struct BesideCase {
  const char* name;
  std::vector<ScriptedReply> replies;
  bool port_shared;
  QueryClock::duration lease_takes;
  Urls lease_urls;
  Urls expected;
  QueryClock::duration ends_at;
  std::vector<std::string> traced;
};

void PrintTo(const BesideCase& c, std::ostream* os) {
  *os << c.name;
}

class DhcpStepBesideLeases : public testing::TestWithParam<BesideCase> {};

TEST_P(DhcpStepBesideLeases, FirstUrlEndsTheStep) {
  const BesideCase& c = GetParam();
  FakeInformLink link;
  link.add_device("c0", c.replies);
  if (c.port_shared)
    link.share_port("c0");
  const std::vector<LeaseSource> sources = {{"NetworkManager", [&](QueryTime until, const Trace&) {
                                               link.advance_to(
                                                   std::min(until, link.now() + c.lease_takes));
                                               return c.lease_urls;
                                             }}};
  TraceCapture capture;
  InformMemory memory;
  const Urls urls = urls_of(dhcp_step_urls(link, {client("c0", 2)}, sources, memory,
                                           link.start() + DHCP_STEP_LIMIT, capture.trace()));
  EXPECT_EQ(urls, c.expected);
  EXPECT_EQ(link.now() - link.start(), c.ends_at);
  EXPECT_EQ(link.ports_open(), 0);
  const std::string trace = capture.text();
  for (const std::string& t : c.traced)
    EXPECT_NE(trace.find(t), std::string::npos) << t << "\n" << trace;
}

const std::string CUT_BY_LEASE = "dhcp URL from the lease sources (NetworkManager): the round ends";

INSTANTIATE_TEST_SUITE_P(
    Cases, DhcpStepBesideLeases,
    testing::Values(
        // The machine's DHCP client holds the port and takes the ACK: no DHCP_WAIT.
        BesideCase{"port_taken_by_the_machines_client",
                   {},
                   true,
                   1ms,
                   {LEASE_URL},
                   {LEASE_URL},
                   1ms,
                   {"dhcp c0: no answer: another socket on the client port takes its replies",
                    CUT_BY_LEASE}},
        BesideCase{"silent_link_lease_at_once",
                   {},
                   false,
                   0ms,
                   {LEASE_URL},
                   {LEASE_URL},
                   0ms,
                   {"dhcp c0: no answer so far", "dhcp NetworkManager: 1 URL\n", CUT_BY_LEASE}},
        BesideCase{"ack_while_the_lease_is_read_goes_first",
                   {ack(1ms, SERVER_URL)},
                   false,
                   2ms,
                   {LEASE_URL, SERVER_URL},
                   {SERVER_URL, LEASE_URL},
                   2ms,
                   {"option 252 \"" + SERVER_URL + "\"", CUT_BY_LEASE}},
        BesideCase{"ack_with_url_before_a_slow_lease_ends_the_round_alone",
                   {ack(1ms, SERVER_URL)},
                   false,
                   LEASE_SOURCE_WAIT,
                   {},
                   {SERVER_URL},
                   LEASE_SOURCE_WAIT,
                   {"dhcp URL from the DHCPINFORM round"}},
        // The network's ACK without the option no longer silences a lease that has one.
        BesideCase{"ack_without_url_then_the_lease",
                   {ack_without_wpad(1ms)},
                   false,
                   3ms,
                   {LEASE_URL},
                   {LEASE_URL},
                   3ms,
                   {"no option 252", CUT_BY_LEASE}},
        BesideCase{"lease_without_url_leaves_the_round_to_finish",
                   {ack(20ms, SERVER_URL)},
                   false,
                   1ms,
                   {},
                   {SERVER_URL},
                   20ms,
                   {"dhcp NetworkManager: 0 URLs", "dhcp URL from the DHCPINFORM round"}}),
    [](const testing::TestParamInfo<BesideCase>& info) { return std::string(info.param.name); });

}  // namespace
