#include "service/query/proxy_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "service/query/error_codes.h"
#include "service/query/limits.h"
#include "tests/service/support/loopback_http_server.h"
#include "tests/service/support/process_census.h"
#include "tests/service/support/silent_dns_namespace.h"

namespace {

using std::chrono::steady_clock;

std::string pac_returning(const std::string& answer) {
  return http_response("200 OK",
                       "function FindProxyForURL(url, host) { return \"" + answer + "\"; }");
}

// Sources that hand out loopback URLs and record how they were asked.
struct FakeSources {
  std::vector<std::string> dhcp;
  std::vector<std::string> dns;
  int dhcp_calls = 0;
  int dns_calls = 0;
  steady_clock::time_point dhcp_deadline{};

  WpadSources sources() {
    return {[this](steady_clock::time_point deadline) {
              ++dhcp_calls;
              dhcp_deadline = deadline;
              return dhcp;
            },
            [this] {
              ++dns_calls;
              return dns;
            },
            [] { return std::string("10.9.8.7"); }, PROXYSCOUT_TEST_FETCH_MODULE};
  }
};

class ProxyQueryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server.port(), 0);
    server.answer("/dhcp.pac", pac_returning("PROXY dhcp:1"));
    server.answer("/dns.pac", pac_returning("PROXY dns:1; SOCKS dns:2; DIRECT"));
    server.answer("/direct.pac", pac_returning("DIRECT"));
    server.answer("/throws.pac",
                  http_response("200 OK", "function FindProxyForURL(u, h) { throw 1; }"));
    server.answer("/my-ip.pac", http_response("200 OK",
                                              "function FindProxyForURL(url, host) {"
                                              " return 'PROXY ' + myIpAddress() + ':' +"
                                              " (host == 'probe.example' ? 1 : 2); }"));
    server.answer("/silent", "");
    server.answer("/endless.pac",
                  http_response("200 OK", "function FindProxyForURL(u, h) { for (;;) {} }"));
  }

  ProxyAnswer run(bool dhcp, bool dns, const std::string& config_url = "",
                  std::chrono::milliseconds budget = QUERY_BUDGET) {
    ProxyQuery query{"http://probe.example/", "KAVRIN client", dhcp, dns, config_url};
    return find_proxy_for_url(query, fake.sources(), steady_clock::now() + budget);
  }

  LoopbackHttpServer server;
  FakeSources fake;
};

TEST_F(ProxyQueryTest, DhcpComesFirstAndWins) {
  fake.dhcp = {server.url("/dhcp.pac")};
  fake.dns = {server.url("/dns.pac")};
  const auto before = steady_clock::now();
  const ProxyAnswer answer = run(true, true);
  EXPECT_EQ(answer.error, ERROR_SUCCESS);
  EXPECT_EQ(answer.list, "dhcp:1");
  EXPECT_EQ(fake.dns_calls, 0);
  EXPECT_LE(fake.dhcp_deadline, before + DHCP_STEP_LIMIT + 50ms);
}

TEST_F(ProxyQueryTest, ACandidateThatGivesNoScriptMovesOn) {
  fake.dhcp = {server.url("/missing"), "file:///etc/passwd"};
  fake.dns = {server.url("/gone"), server.url("/dns.pac"), server.url("/dhcp.pac")};
  const ProxyAnswer answer = run(true, true);
  EXPECT_EQ(answer.error, ERROR_SUCCESS);
  EXPECT_EQ(answer.list, "dns:1;socks://dns:2");
}

TEST_F(ProxyQueryTest, AsksOnlyTheSourcesTheFlagsAllow) {
  fake.dhcp = {server.url("/dhcp.pac")};
  fake.dns = {server.url("/dns.pac")};
  EXPECT_EQ(run(false, true).list, "dns:1;socks://dns:2");
  EXPECT_EQ(fake.dhcp_calls, 0);
  EXPECT_EQ(run(true, false).list, "dhcp:1");
  EXPECT_EQ(fake.dns_calls, 1);
  EXPECT_EQ(run(false, false, server.url("/direct.pac")).error, ERROR_SUCCESS);
  EXPECT_EQ(fake.dhcp_calls, 1);
  EXPECT_EQ(fake.dns_calls, 1);
}

TEST_F(ProxyQueryTest, TriesTheConfigurationUrlAfterDetection) {
  fake.dhcp = {server.url("/missing")};
  const ProxyAnswer answer = run(true, false, server.url("/dhcp.pac"));
  EXPECT_EQ(answer.error, ERROR_SUCCESS);
  EXPECT_EQ(answer.list, "dhcp:1");
}

TEST_F(ProxyQueryTest, TellsWhyItFailed) {
  EXPECT_EQ(run(true, true).error, ERROR_WINHTTP_AUTODETECTION_FAILED);
  fake.dhcp = {server.url("/missing")};
  fake.dns = {server.url("/missing")};
  EXPECT_EQ(run(true, true).error, ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);
  EXPECT_EQ(run(false, false, server.url("/missing")).error,
            ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);
  // The first script decides, even when it fails.
  fake.dhcp = {server.url("/throws.pac")};
  fake.dns = {server.url("/dns.pac")};
  EXPECT_EQ(run(true, true).error, ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT);
}

TEST_F(ProxyQueryTest, DirectOnlyIsAnEmptyList) {
  fake.dns = {server.url("/direct.pac")};
  const ProxyAnswer answer = run(false, true);
  EXPECT_EQ(answer.error, ERROR_SUCCESS);
  EXPECT_EQ(answer.list, "");
}

TEST_F(ProxyQueryTest, TheScriptSeesTheQueryHostAndTheLocalAddress) {
  fake.dns = {server.url("/my-ip.pac")};
  EXPECT_EQ(run(false, true).list, "10.9.8.7:1");
}

TEST_F(ProxyQueryTest, EndsWithinItsBudgetWhenServersStaySilent) {
  fake.dhcp = {server.url("/silent")};
  fake.dns = {server.url("/silent"), server.url("/dns.pac")};
  const auto start = steady_clock::now();
  const ProxyAnswer answer = run(true, true, "", EVAL_WALL_TIME + 400ms);
  const auto took = steady_clock::now() - start;
  EXPECT_EQ(answer.error, ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 900ms);
}

// However a search ends, the loader and evaluation children it started are gone with it.
TEST_F(ProxyQueryTest, LeavesNoChildDescriptorOrThreadBehind) {
  struct Case {
    const char* name;
    std::vector<std::string> dns;
    std::chrono::milliseconds budget;
    DWORD error;
  };
  const Case cases[] = {
      {"no candidate", {}, QUERY_BUDGET, ERROR_WINHTTP_AUTODETECTION_FAILED},
      {"script found", {server.url("/dns.pac")}, QUERY_BUDGET, ERROR_SUCCESS},
      {"fetch failure",
       {server.url("/missing")},
       QUERY_BUDGET,
       ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT},
      {"fetch past the deadline",
       {server.url("/silent")},
       EVAL_WALL_TIME + 200ms,
       ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT},
      {"script past the deadline",
       {server.url("/endless.pac")},
       EVAL_WALL_TIME + 200ms,
       ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT},
  };
  const ProcessCensus before = ProcessCensus::take();
  for (const Case& c : cases) {
    fake.dns = c.dns;
    EXPECT_EQ(run(false, true, "", c.budget).error, c.error) << c.name;
    EXPECT_TRUE(no_child_left()) << c.name;
    EXPECT_TRUE(census_settles_to(before)) << c.name;
  }
}

// A name that does not resolve ends the search at once, the loader killed while it is
// still loading libcurl.
TEST(ProxyQueryLookup, EndsAtOnceOnANameThatDoesNotResolve) {
  const IsolatedOutcome outcome = run_without_dns([](std::string& report) {
    FakeSources fake;
    fake.dns = {"http://wpad.nowhere.test/wpad.dat"};
    const ProcessCensus before = ProcessCensus::take();
    const auto start = steady_clock::now();
    const ProxyAnswer answer = find_proxy_for_url({"http://probe.example/", "", false, true, ""},
                                                  fake.sources(), start + QUERY_BUDGET);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start);
    const bool clean = ProcessCensus::take() == before && no_child_left();
    report = std::to_string(answer.error) + " " + std::to_string(took.count()) + " " +
             (clean ? "clean" : "left");
  });
  if (outcome.skipped)
    GTEST_SKIP() << outcome.report;
  long error = -1, milliseconds = -1;
  char leftovers[16] = {};
  ASSERT_EQ(std::sscanf(outcome.report.c_str(), "%ld %ld %15s", &error, &milliseconds, leftovers),
            3)
      << outcome.report;
  EXPECT_EQ(error, ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);
  EXPECT_LT(milliseconds, 200);
  EXPECT_STREQ(leftovers, "clean");
}

}  // namespace
