#include "bench/floor/floor_eval.h"

#include <chrono>

#include "service/pac/engine/pac_engine.h"

// The service's own engine, set up once for the process as the floor loads each library
// once; a fresh global for each evaluation, as each pass of the service has.
std::optional<std::string> floor_evaluate(const std::string& script, const std::string& url,
                                          const std::string& host, const std::string& my_ip) {
  PacEngine* engine = PacEngine::instance();
  if (!engine || !engine->prepare_global())
    return std::nullopt;
  PacHooks hooks;
  hooks.my_ip = my_ip;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  return engine->run(script, url, host, hooks, deadline).answer;
}
