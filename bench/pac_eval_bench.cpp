// The evaluation of a PAC script in an engine already started, in this process, so CPU
// time is the cost: ours (SpiderMonkey without JIT, our library in a fresh global for each
// script) and libpacparser 1.3.6, the engine the service used before (its init, parse,
// call and cleanup for each script, which is how it starts afresh). Both answer the same.
#include <benchmark/benchmark.h>
#include <pacparser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "service/pac/engine/pac_engine.h"
#include "tests/service/pac/large_scripts.h"

namespace {

struct ScriptCase {
  const char* name;
  std::string script;
  std::string host;
};

const ScriptCase& tiny() {
  static const ScriptCase c{
      "tiny",
      "function FindProxyForURL(url, host) {\n"
      "  if (dnsDomainIs(host, \".example.com\")) return \"PROXY p.example:1\";\n"
      "  return \"DIRECT\";\n}\n",
      "www.example.com"};
  return c;
}

const ScriptCase& rules() {
  static const ScriptCase c{"rules_600k", rule_list_script(), "www.last-rule.example"};
  return c;
}

std::string url_of(const ScriptCase& c) {
  return "http://" + c.host + "/";
}

std::string ours(const ScriptCase& c) {
  const PacOutcome outcome =
      PacEngine::instance()->run(c.script, url_of(c), c.host, PacHooks{},
                                 std::chrono::steady_clock::now() + std::chrono::seconds(10));
  if (!outcome.answer)
    std::fprintf(stderr, "pac_eval %s: %s\n", c.name, outcome.error.c_str());
  return outcome.answer.value_or("");
}

int quiet(const char*, va_list) {
  return 0;
}

std::string pacparser(const ScriptCase& c) {
  std::string answer;
  if (pacparser_init() && pacparser_parse_pac_string(c.script.c_str())) {
    const char* found = pacparser_find_proxy(url_of(c).c_str(), c.host.c_str());
    answer = found ? found : "";
  }
  pacparser_cleanup();
  return answer;
}

void eval_ours(benchmark::State& state, const ScriptCase* c) {
  for (auto _ : state) {
    if (ours(*c).empty())
      state.SkipWithError("no answer");
  }
}

void eval_pacparser(benchmark::State& state, const ScriptCase* c) {
  for (auto _ : state)
    benchmark::DoNotOptimize(pacparser(*c));
}

[[maybe_unused]] const bool registered = [] {
  pacparser_set_error_printer(quiet);
  for (const ScriptCase* c : {&tiny(), &rules()}) {
    if (ours(*c) != pacparser(*c) || ours(*c).empty()) {
      std::fprintf(stderr, "pac_eval %s: the engines answer differently\n", c->name);
      std::exit(1);
    }
    benchmark::RegisterBenchmark((std::string("pac_eval/ours/") + c->name).c_str(), eval_ours, c)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("pac_eval/pacparser/") + c->name).c_str(),
                                 eval_pacparser, c)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
