// The DHCP step on a fake link and a fake clock: the INFORM exchange, a second server's
// time, the repeat, the refusals and the lease sources' order, as an ordinary user and by
// exact instants. What only the machine's sockets show is in exchange_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "service/common/limits.h"
#include "service/dhcp/dhcp_step.h"
#include "tests/service/dhcp/fake_inform_link.h"
#include "tests/service/dhcp/reply_to.h"
#include "tests/service/dhcp/scripted_step.h"
#include "tests/service/dhcp/trace_capture.h"

namespace {

using namespace scripted_step;

std::string listening(QueryClock::duration wait) {
  char text[64];
  std::snprintf(text, sizeof text, "; listening %.1f ms more for another server",
                std::chrono::duration<double, std::milli>(wait).count());
  return text;
}

struct Device {
  std::string name;
  std::vector<ScriptedReply> replies;
};

struct StepCase {
  const char* name;
  std::vector<Device> devices;
  Urls expected;
  QueryClock::duration ends_at;               // by the fake clock, from the step's start
  std::vector<QueryClock::duration> informs;  // when the first device's INFORMs went out
  std::vector<std::string> traced;            // each somewhere in the trace
  std::vector<std::string> not_traced;
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<QueryClock::duration> ONCE = {0ms};
const std::vector<QueryClock::duration> REPEATED = {0ms, DHCP_WAIT / 2};
const auto LISTEN = DHCP_SECOND_SERVER_WAIT;
// A first ACK slow enough that half its round trip is longer than the second-server wait.
const auto SLOW = 4 * DHCP_SECOND_SERVER_WAIT;
// The sources are read beside the round, never left until after it.
const std::string LEASES_READ = "no interface gave a URL: reading the lease sources";

class DhcpStep : public testing::TestWithParam<StepCase> {};

TEST_P(DhcpStep, ExchangeOnAFakeLink) {
  const StepCase& c = GetParam();
  FakeInformLink link;
  std::vector<DhcpClient> interfaces;
  for (const Device& d : c.devices) {
    link.add_device(d.name, d.replies);
    interfaces.push_back(client(d.name, static_cast<std::uint8_t>(2 + interfaces.size())));
  }
  // Leases without a URL: the round alone decides.
  const std::vector<LeaseSource> sources = {
      {"leases", [](QueryTime, const Trace&) { return Urls{}; }}};
  TraceCapture capture;
  InformMemory memory;
  const Urls urls = urls_of(dhcp_step_urls(link, interfaces, sources, memory,
                                           link.start() + DHCP_STEP_LIMIT, capture.trace()));
  EXPECT_EQ(urls, c.expected);
  EXPECT_EQ(link.now() - link.start(), c.ends_at);
  EXPECT_EQ(link.informs_sent(c.devices.front().name), c.informs);
  EXPECT_EQ(link.ports_open(), 0);
  const std::string trace = capture.text();
  for (const std::string& t : c.traced)
    EXPECT_NE(trace.find(t), std::string::npos) << t << "\n" << trace;
  for (const std::string& t : c.not_traced)
    EXPECT_EQ(trace.find(t), std::string::npos) << t << "\n" << trace;
}

// 40 datagrams that are no reply, then the ACK: more than one wake reads, more than the
// trace names one by one.
std::vector<ScriptedReply> flood_then_ack() {
  std::vector<ScriptedReply> replies(40, raw(1ms, [](const Bytes&) { return Bytes(300, 0); }));
  replies.push_back(ack(1ms, SERVER_URL));
  return replies;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DhcpStep,
    testing::Values(
        StepCase{"url_ends_the_wait_at_once",
                 {{"c0", {ack(2ms, SERVER_URL)}}},
                 {SERVER_URL},
                 2ms,
                 ONCE,
                 {"dhcp c0: DHCPINFORM sent from 10.77.0.2",
                  "dhcp c0: ACK from 10.77.0.1, option 252 \"" + SERVER_URL + "\""},
                 {"listening", LEASES_READ}},
        // The trace shows the value as it came, the URL is without the line end.
        StepCase{"line_feed_after_the_url_is_dropped",
                 {{"c0", {ack(2ms, SERVER_URL + "\n")}}},
                 {SERVER_URL},
                 2ms,
                 ONCE,
                 {"dhcp c0: ACK from 10.77.0.1, option 252 \"" + SERVER_URL + "\\x0a\""},
                 {"listening", LEASES_READ}},
        StepCase{"ack_without_wpad_is_a_no_after_the_second_server_wait",
                 {{"c0", {ack_without_wpad(2ms)}}},
                 {},
                 2ms + LISTEN,
                 ONCE,
                 {"dhcp c0: ACK from 10.77.0.1, no option 252" + listening(LISTEN)},
                 {LEASES_READ}},
        StepCase{"second_server_within_its_time",
                 {{"c0", {ack_without_wpad(2ms), ack(2ms + LISTEN - 1ms, SECOND_URL)}}},
                 {SECOND_URL},
                 2ms + LISTEN - 1ms,
                 ONCE,
                 {"option 252 \"" + SECOND_URL + "\""},
                 {}},
        StepCase{"second_server_past_its_time",
                 {{"c0", {ack_without_wpad(2ms), ack(2ms + LISTEN + 1ms, SECOND_URL)}}},
                 {},
                 2ms + LISTEN,
                 ONCE,
                 {},
                 {SECOND_URL, LEASES_READ}},
        StepCase{"slow_first_ack_gives_half_its_round_trip",
                 {{"c0", {ack_without_wpad(SLOW), ack(SLOW + SLOW / 2 - 1ms, SECOND_URL)}}},
                 {SECOND_URL},
                 SLOW + SLOW / 2 - 1ms,
                 ONCE,
                 {"no option 252" + listening(SLOW / 2)},
                 {}},
        StepCase{"slow_first_ack_then_too_late",
                 {{"c0", {ack_without_wpad(SLOW), ack(SLOW + SLOW / 2 + 1ms, SECOND_URL)}}},
                 {},
                 SLOW + SLOW / 2,
                 ONCE,
                 {},
                 {SECOND_URL}},
        StepCase{"nak_is_an_answer",
                 {{"c0", {reply(2ms, DHCP_MESSAGE_NAK, std::nullopt)}}},
                 {},
                 2ms + LISTEN,
                 ONCE,
                 {"dhcp c0: NAK from 10.77.0.1" + listening(LISTEN)},
                 {LEASES_READ}},
        StepCase{"wpad_switched_off_is_a_no",
                 {{"c0", {ack(2ms, "\n")}}},
                 {},
                 2ms + LISTEN,
                 ONCE,
                 {"option 252 \"\\x0a\" refused: not an http or https URL" + listening(LISTEN)},
                 {LEASES_READ}},
        StepCase{"no_server_repeats_halfway_and_waits_out_the_round",
                 {{"c0", {}}},
                 {},
                 DHCP_WAIT,
                 REPEATED,
                 {"dhcp c0: DHCPINFORM sent from 10.77.0.2",
                  "dhcp reading the lease sources beside the DHCPINFORM", "dhcp leases: 0 URLs",
                  "dhcp c0: DHCPINFORM sent again", "dhcp c0: no answer"},
                 {LEASES_READ}},
        StepCase{"lost_inform_answered_on_the_repeat",
                 {{"c0", {ack(2ms, SERVER_URL, 2)}}},
                 {SERVER_URL},
                 DHCP_WAIT / 2 + 2ms,
                 REPEATED,
                 {"dhcp c0: DHCPINFORM sent again"},
                 {LEASES_READ}},
        StepCase{"answer_after_the_dhcp_wait_is_not_heard",
                 {{"c0", {ack(DHCP_WAIT + 1ms, SERVER_URL)}}},
                 {},
                 DHCP_WAIT,
                 REPEATED,
                 {"dhcp c0: no answer"},
                 {SERVER_URL + "\""}},
        StepCase{"what_is_no_reply_to_this_inform_is_refused",
                 {{"c0",
                   {raw(1ms,
                        [](const Bytes&) {
                          // Too short for any DHCP message.
                          return Bytes{1, 2, 3};
                        }),
                    raw(1ms,
                        [](const Bytes& inform) {
                          Bytes m = dhcp_reply_to(inform, DHCP_MESSAGE_ACK, SERVER_URL);
                          m[4] ^= 1;  // another xid
                          return m;
                        }),
                    reply(1ms, 2, SERVER_URL),  // an OFFER
                    raw(1ms,
                        [](const Bytes& inform) {
                          Bytes m = dhcp_reply_to(inform, DHCP_MESSAGE_ACK, SERVER_URL);
                          m.insert(m.end() - 1, DHCP_REPLY_MAX_BYTES, 0);  // padding
                          return m;
                        }),
                    ack(3ms, SECOND_URL)}}},
                 {SECOND_URL},
                 3ms,
                 ONCE,
                 {"dhcp c0: datagram from 10.77.0.1 refused: ",
                  "dhcp c0: reply from 10.77.0.1 to another request ignored",
                  "dhcp c0: reply from 10.77.0.1 of message type 2 ignored",
                  "dhcp c0: datagram from 10.77.0.1 refused: longer than 1500 bytes"},
                 {SERVER_URL + "\""}},
        StepCase{"a_flood_is_read_through_and_counted",
                 {{"c0", flood_then_ack()}},
                 {SERVER_URL},
                 1ms,
                 ONCE,
                 {"dhcp c0: 32 more datagrams refused", "option 252 \"" + SERVER_URL + "\""},
                 {}},
        StepCase{"round_lasts_until_every_interface_is_done",
                 {{"c0", {ack_without_wpad(2ms)}}, {"c1", {ack(5ms, SECOND_URL)}}},
                 {SECOND_URL},
                 2ms + LISTEN,
                 ONCE,
                 {"dhcp c1: DHCPINFORM sent from 10.77.0.3"},
                 {LEASES_READ}},
        StepCase{"one_silent_interface_keeps_the_round_open_but_one_answer_is_enough",
                 {{"c0", {}}, {"c1", {ack_without_wpad(2ms)}}},
                 {},
                 DHCP_WAIT,
                 REPEATED,
                 {"dhcp c0: no answer"},
                 {LEASES_READ}},
        StepCase{"urls_of_several_interfaces_in_the_order_they_came_without_repeats",
                 {{"c0", {ack(4ms, SERVER_URL)}},
                  {"c1", {ack(3ms, SECOND_URL)}},
                  {"c2", {ack(5ms, SERVER_URL)}}},
                 {SECOND_URL, SERVER_URL},
                 5ms,
                 ONCE,
                 {},
                 {}}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Interfaces that cannot be asked leave the answer to the lease sources at once.
TEST(DhcpStepPorts, UnaskedInterfacesGoStraightToTheLeases) {
  FakeInformLink link;
  link.add_unsendable_device("c1");
  QueryTime read_at{};
  const std::vector<LeaseSource> sources = {{"leases", [&](QueryTime, const Trace&) {
                                               read_at = link.now();
                                               return Urls{LEASE_URL};
                                             }}};
  TraceCapture capture;
  InformMemory memory;
  const Urls urls =
      urls_of(dhcp_step_urls(link, {client("c0", 2), client("c1", 3)}, sources, memory,
                             link.start() + DHCP_STEP_LIMIT, capture.trace()));
  EXPECT_EQ(urls, Urls{LEASE_URL});
  EXPECT_EQ(read_at, link.start()) << "nothing to wait for";
  EXPECT_EQ(link.ports_open(), 0);
  const std::string trace = capture.text();
  for (const char* line : {"dhcp c0: not asked: cannot bind the client port: Permission denied",
                           "dhcp c1: DHCPINFORM not sent: Network is unreachable",
                           "dhcp no interface asked: reading the lease sources"})
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

// The summary of a query says where its URL came from.
TEST(DhcpStepOrigins, NamesTheInterfaceAndServerOrTheLeaseSource) {
  const std::vector<LeaseSource> leases = {
      {"leases", [](QueryTime, const Trace&) { return Urls{LEASE_URL}; }}};
  struct Case {
    std::vector<ScriptedReply> replies;
    std::vector<LeaseSource> sources;
    std::string url, origin;
  };
  const Case cases[] = {
      {{ack(2ms, SERVER_URL)}, {}, SERVER_URL, "DHCP on c0 (server 10.77.0.1)"},
      {{}, leases, LEASE_URL, "lease source leases"},
  };
  for (const Case& c : cases) {
    FakeInformLink link;
    link.add_device("c0", c.replies);
    InformMemory memory;
    const std::vector<DiscoveredUrl> found = dhcp_step_urls(
        link, {client("c0", 2)}, c.sources, memory, link.start() + DHCP_STEP_LIMIT, Trace());
    ASSERT_EQ(found.size(), 1u) << c.origin;
    EXPECT_EQ(found[0].url, c.url);
    EXPECT_EQ(found[0].origin, c.origin);
  }
}

// The lease sources in order, each with its own bound from its start, none past the
// deadline; a source that hangs is one that spends its whole bound.
TEST(DhcpStepLeaseSources, AskedInOrderEachBoundedWithinTheDeadline) {
  FakeInformLink link;
  const QueryTime start = link.start();
  std::vector<std::pair<std::string, QueryClock::duration>> asked;  // each source and its bound
  const auto source = [&](const std::string& name, QueryClock::duration takes, Urls urls) {
    return LeaseSource{name, [&, name, takes, urls](QueryTime until, const Trace&) {
                         asked.emplace_back(name, until - start);
                         link.advance_to(std::min(until, link.now() + takes));
                         return urls;
                       }};
  };
  const auto hangs = QueryClock::duration::max() / 2;
  const std::vector<LeaseSource> sources = {
      source("first", 30ms, {"http://a/"}), source("hanging", hangs, {"http://b/", "http://a/"}),
      source("third", hangs, {"http://c/"}), source("fourth", 0ms, {"http://d/"})};
  const QueryClock::duration deadline = LEASE_SOURCE_WAIT * 3 / 2;
  TraceCapture capture;
  InformMemory memory;
  const Urls urls =
      urls_of(dhcp_step_urls(link, {}, sources, memory, start + deadline, capture.trace()));
  EXPECT_EQ(urls, (Urls{"http://a/", "http://b/", "http://c/"})) << "in order, no repeats";
  const std::vector<std::pair<std::string, QueryClock::duration>> expected = {
      {"first", LEASE_SOURCE_WAIT}, {"hanging", 30ms + LEASE_SOURCE_WAIT}, {"third", deadline}};
  EXPECT_EQ(asked, expected) << "no time left for the fourth";
  EXPECT_EQ(link.now() - start, deadline);
  EXPECT_NE(capture.text().find("dhcp out of time before fourth"), std::string::npos)
      << capture.text();
}

}  // namespace
