#include "service/pac/evaluator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/service/support/forked_report.h"
#include "tests/service/support/process_census.h"
#include "tests/service/support/process_status.h"

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto GENEROUS = 3s;

std::optional<std::string> evaluate(const std::string& script,
                                    const std::string& url = "http://www.example.com/path",
                                    const std::string& host = "www.example.com",
                                    const std::string& my_ip = "10.1.2.3") {
  return evaluate_pac({script, url, host, my_ip}, steady_clock::now() + GENEROUS);
}

std::string returning(const std::string& expression) {
  return "function FindProxyForURL(url, host) { return " + expression + "; }";
}

TEST(PacEval, ReturnsWhatTheScriptAnswers) {
  EXPECT_EQ(evaluate(returning("\"DIRECT\"")), "DIRECT");
  EXPECT_EQ(evaluate(returning("\"PROXY \" + host + \":8080; DIRECT\"")),
            "PROXY www.example.com:8080; DIRECT");
  EXPECT_EQ(evaluate(returning("url")), "http://www.example.com/path");
  EXPECT_EQ(evaluate(returning("\"\"")), "");
  EXPECT_EQ(evaluate("function FindProxyForURL(url, host) { return 'PROXY plain:1'; }"
                     "function FindProxyForURLEx(url, host) { return 'PROXY ex:1'; }"),
            "PROXY ex:1");
  EXPECT_EQ(evaluate("function FindProxyForURLEx(url, host) { return 'PROXY ex:2'; }"),
            "PROXY ex:2");
}

TEST(PacEval, FailsOnScriptsThatGiveNoAnswer) {
  const std::string scripts[] = {
      "function FindProxyForURL(url, host) { return \"DIRECT\"",  // does not parse
      "function FindProxyForURL(url, host) { throw \"refused\"; }",
      "function FindProxyForURL(url, host) { return undefinedName.x; }",
      returning("42"),
      returning("null"),
      returning("undefined"),
      returning("{}"),
      "var FindProxyForURL = 'DIRECT';",
      "function FindProxyForURLEx(url, host) { return 42; }",
      "function SomethingElse(url, host) { return \"DIRECT\"; }",
      "",
  };
  for (const std::string& script : scripts) {
    EXPECT_EQ(evaluate(script), std::nullopt) << script;
  }
}

TEST(PacEval, OffersThePacHelpersAndMicrosoftsExtensions) {
  const std::string script = R"(
    function FindProxyForURL(url, host) {
      var r = [];
      if (isInNet(myIpAddress(), "10.1.0.0", "255.255.0.0")) r.push("net");
      if (dnsDomainIs(host, ".example.com")) r.push("domain");
      if (shExpMatch(url, "http://*/path*")) r.push("match");
      if (typeof isInNetEx == "function" && typeof myIpAddressEx == "function") r.push("ex");
      return r.join(",");
    })";
  struct Case {
    std::string url, host, my_ip, expected;
  };
  const Case cases[] = {
      {"http://www.example.com/path/x", "www.example.com", "10.1.2.3", "net,domain,match,ex"},
      {"http://www.example.org/other", "www.example.org", "10.2.0.1", "ex"},
      {"https://a.example.com/", "a.example.com", "10.1.255.254", "net,domain,ex"},
      {"http://www.example.org/path", "www.example.org", "192.168.1.1", "match,ex"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate(script, c.url, c.host, c.my_ip), c.expected) << c.url << " " << c.my_ip;
  }
}

TEST(PacEval, KillsAnEndlessScriptAtItsDeadline) {
  const auto start = steady_clock::now();
  const auto answer = evaluate_pac(
      {"function FindProxyForURL(url, host) { for (;;) {} }", "http://a/", "a", ""}, start + 300ms);
  const auto took = steady_clock::now() - start;
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 800ms);
  EXPECT_TRUE(no_child_left());
}

TEST(PacEval, StopsAScriptThatGrabsMemory) {
  // 2^28 characters of UTF-16 are 512 MiB, beyond what a script may allocate.
  const auto start = steady_clock::now();
  const auto answer = evaluate(
      "function FindProxyForURL(url, host) {"
      " var s = 'x'; for (var i = 0; i < 28; i++) s = s + s; return 'PROXY big:' + s.length; }");
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_LT(steady_clock::now() - start, GENEROUS);
}

TEST(PacEval, RefusesAnOverlongAnswer) {
  const std::string grow = "var s = 'PROXY a:1;'; while (s.length < 70000) s += s; ";
  EXPECT_EQ(evaluate("function FindProxyForURL(url, host) { " + grow + "return s; }"),
            std::nullopt);
}

TEST(PacEval, RefusesAUrlThatWouldBreakOutOfItsQuotes) {
  const std::string script = returning("\"PROXY \" + host + \":1\"");
  EXPECT_EQ(evaluate(script, "http://a/'+'PROXY injected:1", "a"), std::nullopt);
  EXPECT_EQ(evaluate(script, "http://a/", "a\\"), std::nullopt);
  EXPECT_EQ(evaluate(script, "http://a/\n", "a"), std::nullopt);
}

TEST(PacEval, KeepsScriptErrorsOffTheConsole) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  evaluate("function FindProxyForURL(url, host) { throw 'loud'; ");
  evaluate("function FindProxyForURL(url, host) { return nothing.here; }");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(PacEval, LeavesTheParentsBufferedOutputAlone) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IOFBF, 4096);
  std::fputs("once\n", file);
  EXPECT_EQ(evaluate(returning("\"DIRECT\"")), "DIRECT");
  std::rewind(file);
  char text[32] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, n), "once\n");
}

TEST(PacEval, LeavesNoDescriptorThreadOrChildBehind) {
  const ProcessCensus before = ProcessCensus::take();
  evaluate(returning("\"DIRECT\""));
  evaluate("function FindProxyForURL(url, host) { throw 1; }");
  evaluate_pac({"function FindProxyForURL(u, h) { for (;;) {} }", "http://a/", "a", ""},
               steady_clock::now() + 100ms);
  EXPECT_EQ(ProcessCensus::take(), before);
  EXPECT_TRUE(no_child_left());
}

}  // namespace

// The child as the service starts it, once it has run a script: nobody without a
// capability when the host is root, the host's user otherwise; no_new_privs and a filter.
TEST(PacEvalConfinement, RunsTheScriptUnprivilegedUnderAFilter) {
  const auto check = [](std::string& report) {
    PacEvaluator evaluator;
    const auto answer = evaluator.evaluate({returning("\"DIRECT\""), "http://a/", "a", "10.1.2.3"},
                                           steady_clock::now() + GENEROUS);
    report = answer.value_or("no answer") + "\n" + only_child_mismatch();
  };
  std::string here;
  check(here);
  EXPECT_EQ(here, "DIRECT\n");
  const IsolatedOutcome as_user = run_as_nobody(check);
  if (as_user.skipped)
    GTEST_SKIP() << as_user.report;
  EXPECT_EQ(as_user.report, "DIRECT\n");
}
