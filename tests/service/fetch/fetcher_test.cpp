#include "service/fetch/fetcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "service/common/host_addresses.h"
#include "service/common/limits.h"
#include "service/common/url_host.h"
#include "tests/service/dhcp/trace_capture.h"
#include "tests/service/support/isolated_run.h"
#include "tests/service/support/loopback_http_server.h"
#include "tests/service/support/process_census.h"
#include "tests/service/support/process_status.h"

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string SCRIPT = "function FindProxyForURL(url, host) { return 'DIRECT'; }\n";

std::optional<std::string> script_of(const PacDownload& download) {
  return download.ok ? std::optional(download.body) : std::nullopt;
}

class PacFetch : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(server.port(), 0); }

  std::optional<std::string> fetch(const std::string& url,
                                   std::chrono::milliseconds within = 3000ms) {
    return script_of(download(url, within));
  }
  PacDownload download(const std::string& url, std::chrono::milliseconds within = 3000ms) {
    server.wait_idle();
    PacFetcher fetcher(PROXYSCOUT_TEST_FETCH_MODULE, "KAVRIN client", Trace(), machine_now);
    return fetcher.fetch(url, host_addresses(url_host(url).value_or(std::string())),
                         steady_clock::now() + within);
  }

  LoopbackHttpServer server;
};

TEST_F(PacFetch, TakesTheBodyOfA200Only) {
  server.answer("/wpad.dat", http_response("200 OK", SCRIPT));
  server.answer("/empty", http_response("200 OK", ""));
  server.answer("/gone", http_response("410 Gone", SCRIPT));
  server.answer("/error", http_response("500 Internal Server Error", SCRIPT));
  server.answer("/partial", http_response("206 Partial Content", SCRIPT));
  EXPECT_EQ(fetch(server.url("/wpad.dat")), SCRIPT);
  EXPECT_EQ(fetch(server.url("/empty")), "");
  EXPECT_EQ(fetch(server.url("/missing")), std::nullopt);
  EXPECT_EQ(fetch(server.url("/gone")), std::nullopt);
  EXPECT_EQ(fetch(server.url("/error")), std::nullopt);
  EXPECT_EQ(fetch(server.url("/partial")), std::nullopt);
}

TEST_F(PacFetch, TakesAtMostTheScriptLimit) {
  const std::string exact(PAC_SCRIPT_MAX_BYTES, 'x');
  server.answer("/exact", http_response("200 OK", exact));
  server.answer("/over", http_response("200 OK", exact + "x"));
  // Without a length the limit has to hold while the body streams in.
  server.answer("/unannounced", "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + exact + "x");
  EXPECT_EQ(fetch(server.url("/exact")), exact);
  EXPECT_EQ(fetch(server.url("/over")), std::nullopt);
  EXPECT_EQ(fetch(server.url("/unannounced")), std::nullopt);
}

TEST_F(PacFetch, FollowsAtMostThreeHttpRedirects) {
  server.answer("/wpad.dat", http_response("200 OK", SCRIPT));
  server.answer("/r3", http_redirect("/wpad.dat"));
  server.answer("/r2", http_redirect("/r3"));
  server.answer("/r1", http_redirect(server.url("/r2")));
  server.answer("/r0", http_redirect("/r1"));
  server.answer("/loop", http_redirect("/loop"));
  server.answer("/file", http_redirect("file:///etc/passwd"));
  server.answer("/ftp", http_redirect("ftp://127.0.0.1:" + std::to_string(server.port()) + "/"));
  server.answer("/other-host",
                http_redirect("http://localhost:" + std::to_string(server.port()) + "/wpad.dat"));
  EXPECT_EQ(fetch(server.url("/r1")), SCRIPT);
  EXPECT_EQ(fetch(server.url("/other-host")), SCRIPT);
  EXPECT_EQ(fetch(server.url("/r0")), std::nullopt);
  EXPECT_EQ(fetch(server.url("/loop")), std::nullopt);
  EXPECT_EQ(fetch(server.url("/file")), std::nullopt);
  EXPECT_EQ(fetch(server.url("/ftp")), std::nullopt);
}

// What the summary of a query tells: the last URL asked and its answer's status.
TEST_F(PacFetch, ReportsTheLastUrlAndItsStatus) {
  server.answer("/wpad.dat", http_response("200 OK", SCRIPT));
  server.answer("/moved", http_redirect("/wpad.dat"));
  server.answer("/moved-away", http_redirect("/gone"));
  struct Case {
    std::string path, final_path;
    long status;
    bool ok;
  };
  const Case cases[] = {
      {"/wpad.dat", "/wpad.dat", 200, true},
      {"/moved", "/wpad.dat", 200, true},
      {"/moved-away", "/gone", 404, false},
      {"/missing", "/missing", 404, false},
  };
  for (const Case& c : cases) {
    const PacDownload got = download(server.url(c.path));
    EXPECT_EQ(got.final_url, server.url(c.final_path)) << c.path;
    EXPECT_EQ(got.status, c.status) << c.path;
    EXPECT_EQ(got.ok, c.ok) << c.path;
  }
}

// A redirect's host is looked up as the first one is: one that is no DNS name is refused
// before any lookup, and the trace says why; a redirect without a host at all is refused
// as the empty name.
TEST_F(PacFetch, RefusesARedirectToAHostThatIsNoDnsName) {
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string path, location;
    std::vector<std::string> traced;
  };
  const Case cases[] = {
      {"/empty-label",
       "http://bad..host.test:" + port + "/wpad.dat",
       {"\"bad..host.test\" not looked up, not a DNS name: an empty label"}},
      {"/long-label",
       "http://" + std::string(64, 'a') + ".test:" + port + "/wpad.dat",
       {" not looked up, not a DNS name: a label over 63 bytes"}},
      {"/no-host",
       "file:///etc/passwd",
       {"fetch \"file:///etc/passwd\": \"\" not looked up, not a DNS name: an empty label\n",
        "fetch \"file:///etc/passwd\":  does not resolve\n"}},
  };
  for (const Case& c : cases)
    server.answer(c.path, http_redirect(c.location));
  for (const Case& c : cases) {
    server.wait_idle();
    TraceCapture capture;
    PacFetcher fetcher(PROXYSCOUT_TEST_FETCH_MODULE, "", capture.trace(), machine_now);
    const PacDownload got = fetcher.fetch(server.url(c.path), host_addresses("127.0.0.1"),
                                          steady_clock::now() + 3000ms);
    EXPECT_FALSE(got.ok) << c.path;
    EXPECT_EQ(got.final_url, c.location) << c.path;
    EXPECT_EQ(got.status, 0) << c.path;
    const std::string trace = capture.text();
    for (const std::string& line : c.traced)
      EXPECT_NE(trace.find(line), std::string::npos) << c.path << ": " << line << "\n" << trace;
  }
}

TEST_F(PacFetch, RefusesOtherSchemes) {
  EXPECT_EQ(fetch("file:///etc/passwd"), std::nullopt);
  EXPECT_EQ(fetch("ftp://127.0.0.1:" + std::to_string(server.port()) + "/"), std::nullopt);
  EXPECT_EQ(fetch("not a url"), std::nullopt);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PacFetch, GoesDirectWhateverTheEnvironmentSays) {
  server.answer("/wpad.dat", http_response("200 OK", SCRIPT));
  // A proxy that refuses every connection: a fetch through it would fail.
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
  setenv("all_proxy", "http://127.0.0.1:9", 1);
  const auto script = fetch(server.url("/wpad.dat"));
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  unsetenv("all_proxy");
  EXPECT_EQ(script, SCRIPT);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].rfind("GET /wpad.dat HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(server.requests()[0].find("\r\nUser-Agent: KAVRIN client\r\n"), std::string::npos);
}

TEST_F(PacFetch, GivesUpAtItsDeadline) {
  server.answer("/silent", "");
  const auto start = steady_clock::now();
  EXPECT_EQ(fetch(server.url("/silent"), 300ms), std::nullopt);
  const auto took = steady_clock::now() - start;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 800ms);
}

// Each failure as libcurl's error buffer tells it, one trace line each, not only its class
// ("Timeout was reached", "Couldn't connect to server").
TEST_F(PacFetch, TracesEachFailureWithItsCause) {
  server.answer("/over", http_response("200 OK", std::string(PAC_SCRIPT_MAX_BYTES + 1, 'x')));
  server.answer("/silent", "");
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    AddressList addresses;
    std::string traced;
  };
  const Case cases[] = {
      {"http://pinned.test:" + port + "/missing", {{"127.0.0.1"}}, ": status 404\n"},
      {"http://pinned.test:" + port + "/over", {{"127.0.0.1"}}, ": larger than the script limit\n"},
      {"http://pinned.test:" + port + "/silent", {{"127.0.0.1"}}, ": Operation timed out after "},
      {"http://pinned.test:" + port + "/",
       {{"127.0.0.3"}},
       ": Failed to connect to pinned.test port " + port},
  };
  for (const Case& c : cases) {
    server.wait_idle();
    TraceCapture capture;
    PacFetcher fetcher(PROXYSCOUT_TEST_FETCH_MODULE, "", capture.trace(), machine_now);
    EXPECT_FALSE(fetcher.fetch(c.url, c.addresses, steady_clock::now() + 300ms).ok);
    const std::string trace = capture.text();
    EXPECT_NE(trace.find("fetch \"" + c.url + "\"" + c.traced), std::string::npos)
        << c.traced << "\n"
        << trace;
  }
}

// The host's addresses in the order given, both families: one that refuses (nothing listens
// there) gives way to the next at once, not after the Happy Eyeballs delay; all refusing
// fail as fast.
TEST_F(PacFetch, MovesFromARefusedAddressToTheNextAtOnce) {
  server.answer("/wpad.dat", http_response("200 OK", SCRIPT));
  struct Case {
    AddressList addresses;
    bool fetched;
  };
  const Case cases[] = {
      {{{"127.0.0.3", "127.0.0.1"}}, true},
      {{{"::1", "127.0.0.1"}}, true},
      {{{"127.0.0.3", "::1", "127.0.0.1"}}, true},
      {{{"127.0.0.3", "127.0.0.4", "127.0.0.1"}}, true},
      {{{"127.0.0.3", "::1"}}, false},
  };
  const std::string url = "http://pinned.test:" + std::to_string(server.port()) + "/wpad.dat";
  for (const Case& c : cases) {
    server.wait_idle();
    PacFetcher fetcher(PROXYSCOUT_TEST_FETCH_MODULE, "", Trace(), machine_now);
    // The loader's start (loading libcurl) is not what is timed.
    fetcher.fetch("http://pinned.test:1/", {{"127.0.0.1"}}, steady_clock::now() + 2000ms);
    const auto start = steady_clock::now();
    const auto script = script_of(fetcher.fetch(url, c.addresses, start + 3000ms));
    const auto took = steady_clock::now() - start;
    EXPECT_EQ(script == SCRIPT, c.fetched) << c.addresses.pin_text();
    EXPECT_LT(took, 150ms) << c.addresses.pin_text();
  }
}

struct TimedFetch {
  bool fetched;
  long milliseconds;
};

// IPv6 refused by an ICMPv6 error (ip6tables' REJECT), as a firewall refuses it: IPv4 next
// at once, not after the Happy Eyeballs delay or the SYN's retransmission.
TEST(PacFetchFamilies, MovesToIpv4AtOnceWhenIpv6IsRefusedByIcmp) {
  const auto run = run_isolated<TimedFetch>(IsolatedNetwork::NO_DNS, [] {
    if (std::system("ip6tables -A INPUT -p tcp -j REJECT 2>/dev/null") != 0)
      return TimedFetch{false, -1};
    LoopbackHttpServer server;
    server.answer("/wpad.dat", http_response("200 OK", SCRIPT));
    server.wait_idle();
    PacFetcher fetcher(PROXYSCOUT_TEST_FETCH_MODULE, "", Trace(), machine_now);
    fetcher.fetch("http://pinned.test:1/", {{"127.0.0.1"}}, steady_clock::now() + 2000ms);
    const auto start = steady_clock::now();
    const auto script =
        script_of(fetcher.fetch("http://pinned.test:" + std::to_string(server.port()) + "/wpad.dat",
                                {{"::1", "127.0.0.1"}}, start + 3000ms));
    return TimedFetch{script == SCRIPT, static_cast<long>((steady_clock::now() - start) / 1ms)};
  });
  if (run.skipped || (run.value && run.value->milliseconds < 0))
    GTEST_SKIP() << "cannot make a network namespace with an ip6tables rule here";
  ASSERT_TRUE(run.value);
  EXPECT_TRUE(run.value->fetched);
  EXPECT_LT(run.value->milliseconds, 150);
}

TEST_F(PacFetch, LeavesNoDescriptorThreadOrChildBehind) {
  server.answer("/wpad.dat", http_response("200 OK", SCRIPT));
  server.answer("/silent", "");
  const ProcessCensus before = ProcessCensus::take();
  fetch(server.url("/wpad.dat"));
  fetch(server.url("/missing"));
  fetch(server.url("/silent"), 200ms);
  EXPECT_TRUE(census_settles_to(before));
  EXPECT_TRUE(no_child_left());
}

// The module gets the addresses the caller looked up, and a module that cannot be loaded
// is a failed download.
TEST(PacFetchModule, HandsTheModuleTheAddressesItWasGiven) {
  const auto deadline = steady_clock::now() + 2000ms;
  PacFetcher stand_in(PROXYSCOUT_STAND_IN_FETCH_MODULE, "", Trace(), machine_now);
  EXPECT_EQ(script_of(stand_in.fetch("http://localhost:1/wpad.dat", {{"192.0.2.7"}}, deadline)),
            "http://localhost:1/wpad.dat 192.0.2.7");
  PacFetcher missing("/nonexistent/pac_fetch.so", "", Trace(), machine_now);
  EXPECT_EQ(script_of(missing.fetch("http://localhost:1/wpad.dat", {{"127.0.0.1"}}, deadline)),
            std::nullopt);
}

// The loader as the service starts it, once it has downloaded a script: nobody without a
// capability when the host is root, the host's user otherwise; no_new_privs and a filter.
IsolatedText download_under_a_filter() {
  LoopbackHttpServer server;
  server.answer("/wpad.dat", http_response("200 OK", SCRIPT));
  server.wait_idle();
  PacFetcher fetcher(PROXYSCOUT_TEST_FETCH_MODULE, "", Trace(), machine_now);
  const auto script = script_of(
      fetcher.fetch(server.url("/wpad.dat"), {{"127.0.0.1"}}, steady_clock::now() + 3000ms));
  // The loader is the one child left.
  return IsolatedText::of((script == SCRIPT ? "script" : "no script") + std::string("\n") +
                          only_child_mismatch());
}

TEST(PacFetchConfinement, DownloadsUnprivilegedUnderAFilter) {
  EXPECT_EQ(download_under_a_filter().str(), "script\n");
  const auto as_user = run_as_nobody<IsolatedText>(download_under_a_filter);
  if (as_user.skipped)
    GTEST_SKIP() << "running as another user needs root";
  ASSERT_TRUE(as_user.value);
  EXPECT_EQ(as_user.value->str(), "script\n");
}

// A loader taken over by what it downloaded dies on the first thing its filter forbids;
// the download fails and the next one gets a new loader.
TEST(PacFetchConfinement, KillsALoaderThatBreaksItsFilterAndTheNextDownloadWorks) {
  const ProcessCensus before = ProcessCensus::take();
  {
    PacFetcher fetcher(PROXYSCOUT_STAND_IN_FETCH_MODULE, "", Trace(), machine_now);
    for (const char* attempt : {"write", "exec"}) {
      const auto deadline = steady_clock::now() + 2000ms;
      EXPECT_EQ(script_of(fetcher.fetch(std::string("http://localhost:1/") + attempt,
                                        {{"127.0.0.1"}}, deadline)),
                std::nullopt)
          << attempt;
      const auto next =
          script_of(fetcher.fetch("http://localhost:1/wpad.dat", {{"127.0.0.1"}}, deadline));
      EXPECT_TRUE(next && next->starts_with("http://localhost:1/wpad.dat ")) << attempt;
    }
  }
  EXPECT_EQ(ProcessCensus::take(), before);
  EXPECT_TRUE(no_child_left());
}

}  // namespace
