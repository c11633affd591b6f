// The JavaScript engine (SpiderMonkey) set up for PAC scripts: no JIT, a heap limit, a
// stack limit and an interrupt at the deadline, with our PAC library in every global.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "service/pac/engine/pac_run.h"

// The engine's self-hosted code (its built-in functions, written in JavaScript) compiled by
// this machine's build of the engine. Starting from it saves most of the engine's start-up.
using EngineBuiltInCode = std::span<const std::uint8_t>;

// One engine per process: it cannot be set up twice in one.
class PacEngine {
 public:
  // Sets the engine up on first use; nullptr when it could not be. It starts from the first
  // call's built_in, which must stay for the life of the process, unless that is empty or
  // of another build of the engine; then it compiles its own.
  static PacEngine* instance(EngineBuiltInCode built_in = {});

  // For the build: sets an engine up that compiles its self-hosted code and hands it to
  // save (nothing when the engine's build cannot be told apart from others).
  static bool compile_built_in_code(bool (*save)(EngineBuiltInCode));

  // Prepares the global the next run takes, with the library in it.
  bool prepare_global();

  // script (UTF-8) in a fresh global, then FindProxyForURLEx(url, host) when the script
  // defines it, else FindProxyForURL(url, host); the promise jobs after each, all by the
  // deadline. Only a string is an answer, and only one that can be handed on whole (no
  // NUL, no half of a surrogate pair).
  PacOutcome run(const std::string& script, const std::string& url, const std::string& host,
                 const PacHooks& hooks, std::chrono::steady_clock::time_point deadline);

 private:
  PacEngine() = default;
};
