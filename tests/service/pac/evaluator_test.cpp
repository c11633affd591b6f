#include "service/pac/evaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "service/common/limits.h"
#include "tests/service/pac/large_scripts.h"
#include "tests/service/support/isolated_run.h"
#include "tests/service/support/process_census.h"
#include "tests/service/support/process_status.h"

// A script that exhausts its memory limit makes the engine's allocations fail, as they fail
// in the service; AddressSanitizer would otherwise end the child at the first of them.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto GENEROUS = 3s;

// One evaluation with a child of its own.
std::optional<std::string> evaluate_pac(const PacCall& call, QueryTime deadline) {
  return PacEvaluator(PROXYSCOUT_TEST_PAC_MODULE, Trace(), machine_now).evaluate(call, deadline);
}

PacCall call_of(const std::string& script, const std::string& host = "www.example.com") {
  return {script, "http://" + host + "/path", host, "10.1.2.3", {"2001:db8::2", "10.1.2.3"}};
}

std::optional<std::string> evaluate(const std::string& script,
                                    const std::string& host = "www.example.com") {
  return evaluate_pac(call_of(script, host), steady_clock::now() + GENEROUS);
}

std::string returning(const std::string& expression) {
  return "function FindProxyForURL(url, host) { return " + expression + "; }";
}

TEST(PacEval, AnswersWhatTheScriptReturns) {
  struct Case {
    const char* what;
    std::string script, host, answer;
  };
  const std::string modern = R"(
    const pick = ({ host, ports = [3128] }) => `PROXY ${host.trim()}:${[...ports][0]}`;
    let seen = [];
    for (const part of "a.b.c".split(".")) seen.push(part);
    const FindProxyForURL = (url, host) =>
      url.startsWith("http://") && Array.isArray(seen) && seen.includes("b") &&
      Object.keys({ x: 1 }).length === 1 && JSON.parse('{"n":2}').n === 2
        ? pick({ host: " modern.example " }) : "DIRECT";)";
  const Case cases[] = {
      {"plain", returning("'PROXY ' + host + ':8080; DIRECT'"), "www.example.com",
       "PROXY www.example.com:8080; DIRECT"},
      {"the url verbatim", returning("url"), "a'\\b", "http://a'\\b/path"},
      {"empty", returning("''"), "a", ""},
      {"Ex preferred",
       "function FindProxyForURL() { return 'PROXY plain:1'; }"
       "function FindProxyForURLEx() { return 'PROXY ex:1'; }",
       "a", "PROXY ex:1"},
      {"Ex alone", "function FindProxyForURLEx() { return 'PROXY ex:2'; }", "a", "PROXY ex:2"},
      {"modern syntax", modern, "a", "PROXY modern.example:3128"},
      {"byte-order mark", "\xef\xbb\xbf" + returning("'PROXY bom:1'"), "a", "PROXY bom:1"},
      // 0xe9 alone is no UTF-8: the script is Latin-1, and the answer comes back as UTF-8.
      {"Latin-1", returning("'PROXY caf\xe9.example:1'"), "a", "PROXY caf\xc3\xa9.example:1"},
      {"non-ASCII answer", returning("'PROXY x\xc5\x81y.test:1'"), "a", "PROXY x\xc5\x81y.test:1"},
      {"outside the BMP", returning("'PROXY \xf0\x9f\x98\x80.test:1'"), "a",
       "PROXY \xf0\x9f\x98\x80.test:1"},
      {"machine's addresses", returning("myIpAddress() + ' ' + myIpAddressEx()"), "a",
       "10.1.2.3 2001:db8::2;10.1.2.3"},
      // Looked up by the parent, as every name is.
      {"name lookup", returning("dnsResolve('localhost')"), "a", "127.0.0.1"},
      {"600 KB rule list", rule_list_script(), "www.last-rule.example", "PROXY last.example:1"},
      {"2,500-term || chain", or_chain_script(), "h2499.example", "PROXY chain.example:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate(c.script, c.host), c.answer) << c.what;
  }
}

TEST(PacEval, FailsOnScriptsThatGiveNoStringAnswer) {
  const std::string scripts[] = {
      "function FindProxyForURL(url, host) { return \"DIRECT\"",  // does not parse
      "function FindProxyForURL(url, host) { throw \"refused\"; }",
      "function FindProxyForURL(url, host) { return undefinedName.x; }",
      returning("42"),
      returning("null"),
      returning("undefined"),
      returning("{}"),
      returning("new String('DIRECT')"),
      "const FindProxyForURL = (url, host) => 3128;",
      "var FindProxyForURL = 'DIRECT';",
      "function FindProxyForURLEx(url, host) { return 42; }",
      "function SomethingElse(url, host) { return \"DIRECT\"; }",
      "",
      "function FindProxyForURL(url, host) { return FindProxyForURL(url, host); }",
      // Cut at the NUL it would name a proxy the script never named.
      returning("'PROXY nul\\u0000x.lab.test:1; DIRECT'"),
  };
  for (const std::string& script : scripts) {
    EXPECT_EQ(evaluate(script), std::nullopt) << script;
  }
}

TEST(PacEval, StopsHostileScriptsWithinTheirLimits) {
  struct Case {
    const char* what;
    std::string script;
    std::chrono::milliseconds wall;
  };
  const Case cases[] = {
      {"endless loop", "function FindProxyForURL(u, h) { for (;;) {} }", 300ms},
      {"endless allocation",
       "function FindProxyForURL(u, h) { var kept = [];"
       " for (;;) kept.push(new Array(1024 * 1024).join('x') + kept.length); }",
       2s},
      {"allocation at parse time", "var big = []; for (;;) big.push({a: big.length});", 2s},
      {"endless chain of jobs",
       "function again() { Promise.resolve().then(again); } again();"
       "function FindProxyForURL(u, h) { return 'DIRECT'; }",
       300ms},
      {"overlong answer",
       "function FindProxyForURL(u, h) {"
       " var s = 'PROXY a:1;'; while (s.length < 70000) s += s; return s; }",
       2s},
  };
  for (const Case& c : cases) {
    const auto start = steady_clock::now();
    EXPECT_EQ(evaluate_pac(call_of(c.script), start + c.wall), std::nullopt) << c.what;
    EXPECT_LT(steady_clock::now() - start, c.wall + 300ms) << c.what;
  }
  EXPECT_TRUE(no_child_left());
}

// The names of the .invalid domain never resolve, whether a name server answers or not.
TEST(PacEval, EndsInTimeWhateverTheScriptLooksUp) {
  const std::string script =
      "function FindProxyForURL(url, host) { var n = 0;"
      " for (var i = 0; i < 10000; i++) if (isResolvable('n' + i + '.invalid')) n++;"
      " return 'PROXY resolved-' + n + '.example:1'; }";
  const auto start = steady_clock::now();
  EXPECT_EQ(evaluate_pac(call_of(script), start + EVAL_WALL_TIME), "PROXY resolved-0.example:1");
  EXPECT_LT(steady_clock::now() - start, EVAL_WALL_TIME);
  EXPECT_TRUE(no_child_left());
}

// The trace of one evaluation; it writes nothing to the standard streams.
std::string traced_evaluation(const std::string& script,
                              std::chrono::milliseconds limit = GENEROUS) {
  // A file, not a pipe: nobody reads the trace while the script runs.
  FILE* file = std::tmpfile();
  if (!file)
    return "no file for the trace";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    PacEvaluator evaluator(PROXYSCOUT_TEST_PAC_MODULE, Trace(fileno(file), machine_now),
                           machine_now);
    evaluator.evaluate(call_of(script), steady_clock::now() + limit);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::string trace;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    trace.append(buffer, n);
  std::fclose(file);
  return trace;
}

TEST(PacEval, WritesAlertsConsoleTextsAndErrorsToTheTraceOnly) {
  const std::string trace = traced_evaluation(
      "alert('caf\xc3\xa9 \\x01');\n"
      "console.warn('careful', 2);\n"
      "for (let i = 0; i < 1000; i++) (i % 2 ? alert : console.log)('y'.repeat(5000));\n"
      "function FindProxyForURL(url, host) {\n"
      "  throw new Error('refused');\n}");
  EXPECT_NE(trace.find(" pac alert \"caf\xc3\xa9 \\x01\"\n"), std::string::npos);
  EXPECT_NE(trace.find(" pac console.warn \"careful 2\"\n"), std::string::npos);
  EXPECT_NE(trace.find(" pac script failed after "), std::string::npos);
  EXPECT_NE(trace.find("line 5: Error: refused"), std::string::npos);
  // A flood of texts is cut: so many lines, so long each.
  std::size_t shown = 0;
  std::size_t longest = 0;
  for (std::size_t at = 0, end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::size_t step = trace.find(" pac ", at);
    shown += trace.compare(step, 11, " pac alert ") == 0 ||
             trace.compare(step, 13, " pac console.") == 0;
    longest = std::max(longest, end - at);
  }
  EXPECT_EQ(shown, 100u);
  EXPECT_LT(longest, 1200u);
  EXPECT_NE(trace.find("later alert and console texts not shown"), std::string::npos);
  EXPECT_EQ(evaluate(returning("'DIRECT'")), "DIRECT");
}

// Which limit stopped a script, or why its answer was refused.
TEST(PacEval, TracesWhatStoppedTheScript) {
  const struct {
    const char* what;
    std::string script, traced;
    std::chrono::milliseconds limit;
  } cases[] = {
      {"endless loop", "function FindProxyForURL(u, h) { for (;;) {} }",
       "stopped at its time limit", 300ms},
      {"endless chain of jobs", "function again() { Promise.resolve().then(again); } again();",
       "stopped at its time limit", 300ms},
      // A time limit the memory cases never reach, slow as a sanitized build on a busy
      // machine fills its heap: which limit stops them is the point.
      {"buffers without end", "var kept = []; for (;;) kept.push(new Uint8Array(1 << 24));",
       "stopped at its memory limit (the process's)", 10s},
      {"objects without end", "var big = []; for (;;) big.push({a: big.length});",
       "stopped at its memory limit (the engine's heap)", 10s},
      {"a NUL in the answer", returning("'PROXY nul\\u0000x.lab.test:1'"),
       "answer refused: U+0000 at character 9", 1s},
      {"half a surrogate pair", returning("'PROXY x\\udc00.test:1'"),
       "answer refused: U+DC00 at character 7", 1s},
  };
  for (const auto& c : cases) {
    const std::string trace = traced_evaluation(c.script, c.limit);
    EXPECT_NE(trace.find(c.traced), std::string::npos) << c.what << ":\n" << trace;
    EXPECT_NE(trace.find(" ms of its "), std::string::npos) << c.what << ":\n" << trace;
  }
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
  evaluate(returning("dnsResolve('localhost')"));
  evaluate("function FindProxyForURL(url, host) { throw 1; }");
  evaluate_pac(call_of("function FindProxyForURL(u, h) { for (;;) {} }"),
               steady_clock::now() + 100ms);
  EXPECT_EQ(ProcessCensus::take(), before);
  EXPECT_TRUE(no_child_left());
}

// The child as the service starts it, once it has run a script: nobody without a
// capability when the host is root, the host's user otherwise; no_new_privs and a filter.
IsolatedText evaluate_under_a_filter() {
  PacEvaluator evaluator(PROXYSCOUT_TEST_PAC_MODULE, Trace(), machine_now);
  const auto answer =
      evaluator.evaluate(call_of(returning("\"DIRECT\"")), steady_clock::now() + GENEROUS);
  return IsolatedText::of(answer.value_or("no answer") + "\n" + only_child_mismatch());
}

TEST(PacEvalConfinement, RunsTheScriptUnprivilegedUnderAFilter) {
  EXPECT_EQ(evaluate_under_a_filter().str(), "DIRECT\n");
  const auto as_user = run_as_nobody<IsolatedText>(evaluate_under_a_filter);
  if (as_user.skipped)
    GTEST_SKIP() << "running as another user needs root";
  ASSERT_TRUE(as_user.value);
  EXPECT_EQ(as_user.value->str(), "DIRECT\n");
}

}  // namespace
