#include "service/fetch/fetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "service/query/limits.h"
#include "tests/service/support/forked_report.h"
#include "tests/service/support/loopback_http_server.h"
#include "tests/service/support/process_census.h"
#include "tests/service/support/process_status.h"
#include "tests/service/support/silent_dns_namespace.h"

namespace {

using std::chrono::steady_clock;

const std::string SCRIPT = "function FindProxyForURL(url, host) { return 'DIRECT'; }\n";

class PacFetch : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(server.port(), 0); }

  std::optional<std::string> fetch(const std::string& url,
                                   std::chrono::milliseconds within = 3000ms) {
    return fetch_pac_script(PROXYSCOUT_TEST_FETCH_MODULE, url, "KAVRIN client",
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

// A DNS server that never answers must cost the deadline and nothing more: no resolver
// thread may stay behind.
TEST(PacFetchSilentDns, GivesUpOnANameServerThatNeverAnswers) {
  const IsolatedOutcome outcome = run_with_silent_dns([](std::string& report) {
    const ProcessCensus before = ProcessCensus::take();
    const auto start = steady_clock::now();
    const auto script = fetch_pac_script(PROXYSCOUT_TEST_FETCH_MODULE,
                                         "http://wpad.silent.example/wpad.dat", "", start + 300ms);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start);
    const bool clean = ProcessCensus::take() == before && no_child_left();
    report = std::string(script ? "script" : "none") + " " + std::to_string(took.count()) + " " +
             (clean ? "clean" : "left");
  });
  if (outcome.skipped)
    GTEST_SKIP() << outcome.report;
  char answer[16] = {}, leftovers[16] = {};
  long milliseconds = -1;
  ASSERT_EQ(std::sscanf(outcome.report.c_str(), "%15s %ld %15s", answer, &milliseconds, leftovers),
            3)
      << outcome.report;
  EXPECT_STREQ(answer, "none");
  EXPECT_GE(milliseconds, 250);
  EXPECT_LT(milliseconds, 800);
  EXPECT_STREQ(leftovers, "clean");
}

// The name is looked up in a child of its own: a name that resolves reaches the module
// with its addresses, one that does not fails at once, whatever the loader is doing.
TEST(PacFetchLookup, HandsTheModuleTheAddressesTheLookupFound) {
  const auto start = steady_clock::now();
  const auto script = fetch_pac_script(PROXYSCOUT_STAND_IN_FETCH_MODULE,
                                       "http://localhost:1/wpad.dat", "", start + 2000ms);
  ASSERT_TRUE(script);
  // "LocalHost" is the first hop's name in other letters: its addresses, not a new lookup.
  EXPECT_EQ(script->rfind("http://localhost:1/wpad.dat 127.0.0.1", 0), 0u) << *script;
  EXPECT_EQ(fetch_pac_script(PROXYSCOUT_STAND_IN_FETCH_MODULE, "not a url", "", start + 2000ms),
            std::nullopt);
  EXPECT_EQ(
      fetch_pac_script("/nonexistent/pac_fetch.so", "http://localhost:1/", "", start + 2000ms),
      std::nullopt);

  const IsolatedOutcome outcome = run_without_dns([](std::string& report) {
    const auto begin = steady_clock::now();
    const auto found = fetch_pac_script(PROXYSCOUT_STAND_IN_FETCH_MODULE,
                                        "http://wpad.nowhere.test/wpad.dat", "", begin + 2000ms);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - begin);
    report = (found ? "loaded " : "none ") + std::to_string(took.count());
  });
  if (outcome.skipped)
    GTEST_SKIP() << outcome.report;
  char answer[16] = {};
  long milliseconds = -1;
  ASSERT_EQ(std::sscanf(outcome.report.c_str(), "%15s %ld", answer, &milliseconds), 2)
      << outcome.report;
  EXPECT_STREQ(answer, "none");
  // A refused lookup ends the fetch at once, far inside the deadline.
  EXPECT_LT(milliseconds, 500);
}

}  // namespace

// The loader as the service starts it, once it has downloaded a script: nobody without a
// capability when the host is root, the host's user otherwise; no_new_privs and a filter.
TEST(PacFetchConfinement, DownloadsUnprivilegedUnderAFilter) {
  const auto check = [](std::string& report) {
    LoopbackHttpServer server;
    server.answer("/wpad.dat", http_response("200 OK", SCRIPT));
    PacFetcher fetcher(PROXYSCOUT_TEST_FETCH_MODULE);
    const auto script = fetcher.fetch(server.url("/wpad.dat"), "", steady_clock::now() + 3000ms);
    // The lookup child is gone by now; the loader is the one child left.
    report =
        (script == SCRIPT ? "script" : "no script") + std::string("\n") + only_child_mismatch();
  };
  std::string here;
  check(here);
  EXPECT_EQ(here, "script\n");
  const IsolatedOutcome as_user = run_as_nobody(check);
  if (as_user.skipped)
    GTEST_SKIP() << as_user.report;
  EXPECT_EQ(as_user.report, "script\n");
}

// The lookup child is caught at its work, waiting on a name server that never answers.
std::string lookup_child_mismatch() {
  PacFetcher fetcher(PROXYSCOUT_STAND_IN_FETCH_MODULE);
  std::atomic<pid_t> fetching{0};
  std::thread fetch([&] {
    fetching = gettid();
    fetcher.fetch("http://wpad.silent.example/wpad.dat", "", steady_clock::now() + 300ms);
  });
  std::string mismatch = "no confined lookup child seen";
  for (int i = 0; i < 500 && mismatch == "no confined lookup child seen"; ++i) {
    std::this_thread::sleep_for(1ms);
    std::ifstream list("/proc/self/task/" + std::to_string(fetching) + "/children");
    pid_t child = 0;
    if (fetching != 0 && list >> child && ConfinementFields::of(child).seccomp == "2")
      mismatch = confinement_mismatch(child);
  }
  fetch.join();
  return mismatch;
}

TEST(PacFetchConfinement, LooksTheNameUpUnprivilegedUnderAFilter) {
  const IsolatedOutcome outcome = run_with_silent_dns([](std::string& report) {
    report = lookup_child_mismatch() + "\n";
    const IsolatedOutcome as_user =
        run_as_nobody([](std::string& user_report) { user_report = lookup_child_mismatch(); });
    report += as_user.report;
  });
  if (outcome.skipped)
    GTEST_SKIP() << outcome.report;
  EXPECT_EQ(outcome.report, "\n");
}

// A loader taken over by what it downloaded dies on the first thing its filter forbids;
// the download fails and the next one gets a new loader.
TEST(PacFetchConfinement, KillsALoaderThatBreaksItsFilterAndTheNextDownloadWorks) {
  const ProcessCensus before = ProcessCensus::take();
  {
    PacFetcher fetcher(PROXYSCOUT_STAND_IN_FETCH_MODULE);
    for (const char* attempt : {"write", "exec"}) {
      const auto deadline = steady_clock::now() + 2000ms;
      EXPECT_EQ(fetcher.fetch(std::string("http://localhost:1/") + attempt, "", deadline),
                std::nullopt)
          << attempt;
      const auto next = fetcher.fetch("http://localhost:1/wpad.dat", "", deadline);
      EXPECT_TRUE(next && next->starts_with("http://localhost:1/wpad.dat ")) << attempt;
    }
  }
  EXPECT_EQ(ProcessCensus::take(), before);
  EXPECT_TRUE(no_child_left());
}
