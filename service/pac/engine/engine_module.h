// The interface of pac_eval.so, the part of the service that links the JavaScript engine.
// Only the evaluation child loads it, so the tool's process never maps the engine.
#pragma once

#include <string>

#include "service/common/clock.h"
#include "service/pac/engine/pac_run.h"

extern "C" {

struct PacEvalRun {
  const std::string* script;  // UTF-8
  const std::string* url;
  const std::string* host;
  const PacHooks* hooks;
  QueryTimeCode stop;  // the script is interrupted there
};

// Sets the engine up and prepares the global of the next run; false when it could not.
using PacEvalPrepare = bool (*)();
// One run in the prepared global.
using PacEvalEntry = void (*)(const PacEvalRun* run, PacOutcome* outcome);
}

constexpr const char* PAC_EVAL_PREPARE = "proxyscout_eval_prepare";
constexpr const char* PAC_EVAL_ENTRY = "proxyscout_eval_run";
constexpr const char* PAC_EVAL_MODULE_NAME = "pac_eval.so";
