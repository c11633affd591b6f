// Evaluation of a PAC script: FindProxyForURL(url, host), sandboxed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/common/child_call.h"
#include "service/common/clock.h"
#include "service/common/query_steps.h"
#include "service/common/trace.h"
#include "service/pac/evaluation_messages.h"

// One evaluation. The child starts on prepare (or the evaluation, if none came first), loads
// the JavaScript engine and sets it up with our PAC library while the query looks for a
// script; it is killed with this object. It writes to trace: the answer or the script's
// error, the time taken, alert() texts.
class PacEvaluator final : public ScriptEvaluator {
 public:
  // engine_module: the full path of pac_eval.so, loaded in the child only; none when it is
  // not known, and then no script runs. Deadlines are read on now.
  PacEvaluator(std::optional<std::string> engine_module, Trace trace, ReadClock now);

  void prepare() override;

  // The script runs in that child, limited in CPU time and memory from before it is parsed,
  // interrupted by the engine and killed at the deadline. Its name lookups are made here,
  // bounded (PacNameLookup). The string the script answers (UTF-8), or nullopt when the
  // script fails to parse, throws, overruns, answers no string or a string longer than
  // PAC_ANSWER_MAX_BYTES.
  std::optional<std::string> evaluate(const PacCall& call, QueryTime deadline);
  // The same for url on this machine: its host as the script's host, the machine's
  // addresses as the script's own.
  std::optional<std::string> evaluate(const std::string& script, const std::string& url,
                                      QueryTime deadline) override;

  // Kills the child without waiting for its end; the destructor reaps it.
  void abandon() override;

 private:
  std::optional<std::string> engine_module_;
  Trace trace_;
  ReadClock now_;
  std::optional<EarlyChild> child_;
};
