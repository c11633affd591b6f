// The engine in this process with our library, a fixed clock, a stubbed resolver and the
// texts of alert() and console kept. One engine per process: each test program that
// includes this runs it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/pac/engine/built_in_code.h"
#include "service/pac/engine/pac_engine.h"

// Tuesday 2026-03-10 02:30:15 GMT, which is Monday 2026-03-09 21:30:15 in the local time
// zone of these tests (five hours west of GMT).
inline constexpr double FIXED_CLOCK_MS = 1773109815000.0;

struct ExpressionCase {
  std::string expression;
  std::string expected;
};

class PacLibrary : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before the engine starts: it reads the zone once.
    setenv("TZ", "EST5", 1);
    tzset();
    ASSERT_NE(PacEngine::instance(engine_built_in_code()), nullptr);
  }

  PacLibrary() {
    hooks_.resolve = [this](const std::string& name) -> std::optional<std::string> {
      looked_up_.push_back(name);
      const std::map<std::string, std::string> names = {
          {"intranet.test", "10.1.2.3"},
          {"v6only.test", "2001:db8::5"},
          {"both.test", "2001:db8::7;192.0.2.7"},
      };
      const auto found = names.find(name);
      if (found == names.end())
        return std::nullopt;
      return found->second;
    };
    hooks_.show = [this](const std::string& source, const std::string& text) {
      shown_.push_back(source + ": " + text);
    };
    hooks_.now_ms = [] { return FIXED_CLOCK_MS; };
    hooks_.my_ip = "10.1.2.3";
    hooks_.my_addresses = {"2001:db8::2", "10.0.0.2"};
  }

  // The answer of script, or "error: " and why there is none.
  std::string answer_of(const std::string& script,
                        std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    const PacOutcome outcome =
        PacEngine::instance()->run(script, "http://www.example.com/", "www.example.com", hooks_,
                                   std::chrono::steady_clock::now() + limit);
    return outcome.answer ? *outcome.answer : "error: " + outcome.error;
  }

  std::string value_of(const std::string& expression) {
    return answer_of("function FindProxyForURL(url, host) { return String(" + expression + "); }");
  }

  void check(const std::vector<ExpressionCase>& cases) {
    for (const ExpressionCase& c : cases) {
      EXPECT_EQ(value_of(c.expression), c.expected) << c.expression;
    }
  }

  PacHooks hooks_;
  std::vector<std::string> looked_up_;
  std::vector<std::string> shown_;
};
