// Heavy real-shaped scripts in our engine (SpiderMonkey without JIT, our library, a fresh
// global for each evaluation), as process CPU time per evaluation. bench_table.py runs
// the same scripts with the same library in node --jitless beside them: with
// PROXYSCOUT_WRITE_PAC_SCRIPTS=DIR this binary writes them to DIR (NAME.pac and
// scripts.json: name, host, answer) and ends.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "service/pac/engine/pac_engine.h"
#include "tests/service/pac/heavy_scripts.h"

namespace {

std::string ours(const HeavyScript& c) {
  const PacOutcome outcome =
      PacEngine::instance()->run(c.script, "http://" + c.host + "/", c.host, PacHooks{},
                                 std::chrono::steady_clock::now() + std::chrono::seconds(10));
  if (!outcome.answer)
    std::fprintf(stderr, "pac_heavy %s: %s\n", c.name.c_str(), outcome.error.c_str());
  return outcome.answer.value_or("");
}

void eval_ours(benchmark::State& state, const HeavyScript* c) {
  for (auto _ : state) {
    if (ours(*c).empty())
      state.SkipWithError("no answer");
  }
}

// JSON string text for the ASCII names, hosts and answers of these scripts.
std::string json_text(const std::string& text) {
  return "\"" + text + "\"";
}

void write_scripts(const std::string& directory, const std::vector<HeavyScript>& scripts) {
  std::string manifest = "[";
  for (const HeavyScript& c : scripts) {
    std::ofstream(directory + "/" + c.name + ".pac", std::ios::binary) << c.script;
    manifest += std::string(manifest.size() > 1 ? ",\n " : "") + "{\"name\": " + json_text(c.name) +
                ", \"host\": " + json_text(c.host) + ", \"answer\": " + json_text(c.answer) + "}";
  }
  std::ofstream(directory + "/scripts.json") << manifest << "]\n";
}

[[maybe_unused]] const bool registered = [] {
  static const std::vector<HeavyScript> scripts = heavy_scripts();
  if (const char* directory = std::getenv("PROXYSCOUT_WRITE_PAC_SCRIPTS")) {
    write_scripts(directory, scripts);
    std::exit(0);
  }
  for (const HeavyScript& c : scripts) {
    if (ours(c) != c.answer) {
      std::fprintf(stderr, "pac_heavy %s: answered '%s', not '%s'\n", c.name.c_str(),
                   ours(c).c_str(), c.answer.c_str());
      std::exit(1);
    }
    benchmark::RegisterBenchmark(("pac_heavy/ours/" + c.name).c_str(), eval_ours, &c)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime();
  }
  return true;
}();

}  // namespace
