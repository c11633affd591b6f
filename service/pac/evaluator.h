// Evaluation of a PAC script: FindProxyForURL(url, host), sandboxed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "service/common/child_call.h"
#include "service/common/clock.h"
#include "service/common/trace.h"
#include "service/pac/evaluation_messages.h"

// One evaluation. The child starts at construction, loads the JavaScript engine and sets it
// up with our PAC library while the query looks for a script; it is killed with this object. It
// writes to trace: the answer or the script's error, the time taken, alert() texts.
class PacEvaluator {
 public:
  // engine_module: the full path of pac_eval.so, loaded in the child only. Deadlines are
  // read on now.
  PacEvaluator(const std::string& engine_module, Trace trace, ReadClock now);

  // The script runs in that child, limited in CPU time and memory from before it is parsed,
  // interrupted by the engine and killed at the deadline. Its name lookups are made here,
  // bounded (PacNameLookup). The string the script answers (UTF-8), or nullopt when the
  // script fails to parse, throws, overruns, answers no string or a string longer than
  // PAC_ANSWER_MAX_BYTES.
  std::optional<std::string> evaluate(const PacCall& call, QueryTime deadline);

  // Kills the child without waiting for its end; the destructor reaps it.
  void abandon() { child_.abandon(); }

 private:
  Trace trace_;
  ReadClock now_;
  EarlyChild child_;
};
