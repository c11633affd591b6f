// The engine started from the self-hosted code the build compiled, and from code it must
// refuse: either way it runs scripts. Each start in a child, as the engine starts once
// per process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/pac/engine/built_in_code.h"
#include "service/pac/engine/engine_build_id.h"
#include "service/pac/engine/pac_engine.h"
#include "tests/service/support/isolated_run.h"

// The engine is never shut down (the service's child ends with _exit): what it holds at
// the end of a child is no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libmozjs-";
}

namespace {

using namespace std::chrono_literals;

// The engine's compiled code begins with its tag: a 32-bit length, then the ID.
constexpr std::size_t TAG_AT = 4;

std::string answer_when_started_from(const std::vector<std::uint8_t>& code) {
  const auto run = run_isolated<IsolatedText>(
      [] { return true; },
      [&] {
        PacEngine* engine = PacEngine::instance(EngineBuiltInCode(code.data(), code.size()));
        if (!engine)
          return IsolatedText::of("the engine did not start");
        const PacOutcome outcome = engine->run(
            "function FindProxyForURL(url, host) { return ['PROXY', host].join(' ') + ':1'; }",
            "http://a.test/", "a.test", PacHooks{}, std::chrono::steady_clock::now() + 5s);
        return IsolatedText::of(outcome.answer ? *outcome.answer : "error: " + outcome.error);
      });
  return run.value ? run.value->str() : "the child died";
}

TEST(EngineStart, TheBuildCompiledTheCodeUnderThisEnginesTag) {
  const std::optional<std::string> id = engine_build_id();
  if (!id)
    GTEST_SKIP() << "this machine's engine library carries no build ID";
  const EngineBuiltInCode code = engine_built_in_code();
  ASSERT_GT(code.size(), TAG_AT + id->size());
  EXPECT_EQ(std::string(code.begin() + TAG_AT, code.begin() + TAG_AT + id->size()), *id);
}

TEST(EngineStart, RunsScriptsWhateverCodeItIsGiven) {
  const EngineBuiltInCode built = engine_built_in_code();
  const std::vector<std::uint8_t> genuine(built.begin(), built.end());
  std::vector<std::uint8_t> another_build = genuine;
  if (another_build.size() > TAG_AT)
    another_build[TAG_AT] ^= 0x20;
  const std::vector<std::uint8_t> cut(genuine.begin(), genuine.begin() + genuine.size() / 2);
  const struct {
    const char* what;
    std::vector<std::uint8_t> code;
  } cases[] = {
      {"the build's", genuine},
      {"another build's", another_build},
      {"cut short", cut},
      {"none", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answer_when_started_from(c.code), "PROXY a.test:1") << c.what;
}

}  // namespace
