// What the engine does around our library: the promise jobs a script makes, and the
// answers it refuses to hand on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/service/pac/engine_fixture.h"

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string answering(const std::string& expression) {
  return "function FindProxyForURL(url, host) { return " + expression + "; }";
}

TEST_F(PacLibrary, RunsPromiseJobsAfterTheLoadAndAfterTheCall) {
  struct Case {
    const char* what;
    std::string script, answer;
  };
  const Case cases[] = {
      {"then, at load",
       "var found = 'DIRECT'; Promise.resolve('PROXY then:1').then(p => { found = p; });" +
           answering("found"),
       "PROXY then:1"},
      {"async and await, at load",
       "var found = 'DIRECT';"
       "(async () => { found = await new Promise(r => r('PROXY await:1')); })();" +
           answering("found"),
       "PROXY await:1"},
      {"a job's error ends that job only",
       "var found = 'DIRECT'; Promise.resolve().then(() => { throw 1; });"
       "Promise.reject(2).catch(() => { found = 'PROXY caught:1'; });" +
           answering("found"),
       "PROXY caught:1"},
      // There is no module loader: the promise is rejected.
      {"import()",
       "var found = 'DIRECT'; import('./x.js').then(() => { found = 'loaded'; },"
       " e => { found = 'PROXY rejected:1'; });" +
           answering("found"),
       "PROXY rejected:1"},
      {"jobs of the call run after it, before the next script",
       "var calls = 0; function FindProxyForURL(url, host) {"
       " Promise.resolve().then(() => { calls++; }); return 'PROXY calls-' + calls + ':1'; }",
       "PROXY calls-0:1"},
      {"an async FindProxyForURL answers a promise, not a string",
       "async function FindProxyForURL(url, host) { return 'PROXY a:1'; }",
       "error: FindProxyForURL answered an object"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(answer_of(c.script), c.answer) << c.what;
}

TEST_F(PacLibrary, StopsAnEndlessChainOfJobsAtTheLimit) {
  const std::string chains[] = {
      "function again() { Promise.resolve().then(again); } again();" + answering("'DIRECT'"),
      "function FindProxyForURL(url, host) {"
      " (async () => { for (;;) await null; })(); return 'DIRECT'; }",
  };
  for (const std::string& script : chains) {
    const auto start = steady_clock::now();
    EXPECT_EQ(answer_of(script, 200ms), "error: stopped at its time limit") << script;
    EXPECT_LT(steady_clock::now() - start, 1s) << script;
  }
  // The next run starts with no job of the last.
  EXPECT_EQ(answer_of(answering("'PROXY next:1'")), "PROXY next:1");
}

// One native call that would run for minutes: a run with "?" tried at each of four million
// places, twenty thousand characters at each.
TEST_F(PacLibrary, StopsALongShExpMatchAtTheLimit) {
  const std::string script = answering(
      "shExpMatch('a'.repeat(1 << 22), '*?' + 'a'.repeat(20000) + 'b*') ? 'PROXY a:1' : 'DIRECT'");
  const auto start = steady_clock::now();
  EXPECT_EQ(answer_of(script, 200ms), "error: stopped at its time limit");
  EXPECT_LT(steady_clock::now() - start, 1s);
  EXPECT_EQ(answer_of(answering("'PROXY next:1'")), "PROXY next:1");
}

TEST_F(PacLibrary, RefusesAnswersThatCannotBeHandedOnWhole) {
  const ExpressionCase cases[] = {
      {"'PROXY nul\\u0000x.lab.test:1; DIRECT'",
       "error: answer refused: U+0000 at character 9 cannot be handed on whole"},
      {"'\\u0000'", "error: answer refused: U+0000 at character 0 cannot be handed on whole"},
      {"'PROXY \\ud800x:1'",
       "error: answer refused: U+D800 at character 6 cannot be handed on whole"},
      {"'PROXY x:1\\ud83d'",
       "error: answer refused: U+D83D at character 9 cannot be handed on whole"},
      {"'PROXY \\ude00x:1'",
       "error: answer refused: U+DE00 at character 6 cannot be handed on whole"},
      {"'PROXY \\u00e9\\ud83d\\ude00\\uffff.test:1'",
       "PROXY \xc3\xa9\xf0\x9f\x98\x80\xef\xbf\xbf.test:1"},
  };
  for (const ExpressionCase& c : cases)
    EXPECT_EQ(answer_of(answering(c.expression)), c.expected) << c.expression;
}

}  // namespace
