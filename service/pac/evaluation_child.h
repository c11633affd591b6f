// The evaluation child's side of an evaluation: what runs in the child that PacEvaluator
// forks, from loading the engine to the answer of each script.
#pragma once

#include <optional>
#include <string>

#include "service/common/child_call.h"
#include "service/common/trace.h"

// Runs in the child before any script has come: loads engine_module (pac_eval.so) and sets
// the engine up with our library. The work it gives answers one EvaluationRequest at a
// time with the script's answer, writing to trace what came of it; the script's name
// lookups it asks of the parent (NameQuestion).
ChildWork prepare_evaluation_child(const std::optional<std::string>& engine_module,
                                   const Trace& trace);
