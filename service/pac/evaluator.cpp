#include "service/pac/evaluator.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "service/common/child_module.h"
#include "service/common/limits.h"
#include "service/common/local_address.h"
#include "service/common/url_host.h"
#include "service/pac/evaluation_child.h"
#include "service/pac/evaluation_messages.h"
#include "service/pac/name_lookup.h"

PacEvaluator::PacEvaluator(std::optional<std::string> engine_module, Trace trace, ReadClock now)
    : engine_module_(std::move(engine_module)), trace_(std::move(trace)), now_(std::move(now)) {}

void PacEvaluator::prepare() {
  if (!child_)
    child_.emplace([engine_module = engine_module_,
                    trace = trace_] { return prepare_evaluation_child(engine_module, trace); },
                   now_, module_child_confinement(EVALUATION_CHILD, engine_module_, trace_));
}

void PacEvaluator::abandon() {
  if (child_)
    child_->abandon();
}

std::optional<std::string> PacEvaluator::evaluate(const std::string& script, const std::string& url,
                                                  QueryTime deadline) {
  std::optional<std::string> host = url_host(url);
  // The module refuses a URL without a host before any query begins.
  if (!host)
    return std::nullopt;
  return evaluate({script, url, std::move(*host), local_ipv4_address(), local_addresses()},
                  deadline);
}

std::optional<std::string> PacEvaluator::evaluate(const PacCall& call, QueryTime deadline) {
  prepare();
  // Not a whole millisecond left: no time for a script.
  if (deadline - now_() < std::chrono::milliseconds(1))
    return std::nullopt;
  PacNameLookup lookup(deadline, trace_, now_);
  const ParentAnswers answer_question = [&lookup](const std::string& asked) {
    const std::optional<NameQuestion> question = NameQuestion::decode(asked);
    // A question this side cannot read ends the child's questions as the budget would.
    if (!question || lookup.spent())
      return NameAddresses{}.encode();
    return NameAddresses{lookup.resolve(question->name)}.encode();
  };
  const EvaluationRequest request{encode_query_time(deadline), call};
  const auto answer =
      child_->call(request.encode(), PAC_ANSWER_MAX_BYTES, deadline, answer_question);
  if (lookup.lookups() > 0) {
    char text[96];
    std::snprintf(text, sizeof text, "%d name lookups in %.1f ms%s", lookup.lookups(),
                  std::chrono::duration<double, std::milli>(lookup.time_spent()).count(),
                  lookup.spent() ? ", the lookup budget spent" : "");
    trace_.event(TraceStep::PAC, text);
  }
  if (!answer && now_() >= deadline)
    trace_.event(TraceStep::PAC, "evaluation killed at its deadline");
  if (!answer)
    return std::nullopt;
  return *answer;
}
