// The listen rule of one interface, reply by reply.
#include "service/dhcp/reply_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto SECOND_SERVER_WAIT = 10ms;
const QueryTime SENT = QueryTime() + 1h;

struct Reply {
  QueryClock::duration at;  // after the INFORM
  bool with_url;
};

struct WaitCase {
  const char* name;
  std::vector<Reply> replies;
  std::optional<QueryClock::duration> listen;       // what the first reply started, if anything
  std::optional<QueryClock::duration> listen_ends;  // none when a URL ended the wait
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplyWaitRule : public testing::TestWithParam<WaitCase> {};

TEST_P(ReplyWaitRule, EndsWhereTheRuleSays) {
  const WaitCase& c = GetParam();
  ReplyWait wait(SECOND_SERVER_WAIT);
  EXPECT_FALSE(wait.done(SENT + 1h)) << "no reply, no end but the round's";
  EXPECT_FALSE(wait.listen_until());
  std::optional<QueryClock::duration> first_listen;
  for (std::size_t i = 0; i < c.replies.size(); ++i) {
    const auto listen = wait.heard(SENT, SENT + c.replies[i].at, c.replies[i].with_url);
    if (i == 0)
      first_listen = listen;
    else
      EXPECT_FALSE(listen) << "only the first reply starts the wait";
  }
  EXPECT_EQ(first_listen, c.listen);
  EXPECT_TRUE(wait.replied());
  EXPECT_EQ(wait.found_url(), !c.listen_ends);
  if (!c.listen_ends) {
    EXPECT_TRUE(wait.done(SENT));
    EXPECT_FALSE(wait.listen_until()) << "nothing left to wake for";
    return;
  }
  EXPECT_EQ(wait.listen_until(), SENT + *c.listen_ends);
  EXPECT_FALSE(wait.done(SENT + *c.listen_ends - 1ns));
  EXPECT_TRUE(wait.done(SENT + *c.listen_ends));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyWaitRule,
    testing::Values(
        WaitCase{"url_at_once", {{2ms, true}}, std::nullopt, std::nullopt},
        WaitCase{"no_url_gives_the_second_server_wait", {{2ms, false}}, 10ms, 12ms},
        WaitCase{"a_round_trip_of_twice_the_wait_gives_the_same", {{20ms, false}}, 10ms, 30ms},
        WaitCase{"a_longer_round_trip_gives_half_of_it", {{30ms, false}}, 15ms, 45ms},
        WaitCase{
            "second_server_url_ends_the_wait", {{2ms, false}, {5ms, true}}, 10ms, std::nullopt},
        WaitCase{"a_second_reply_without_url_does_not_extend_it",
                 {{2ms, false}, {11ms, false}},
                 10ms,
                 12ms}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
