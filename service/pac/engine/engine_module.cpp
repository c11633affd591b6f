// pac_eval.so: the engine behind the interface the evaluation child loads.
#include "service/pac/engine/engine_module.h"

#include "service/common/clock.h"
#include "service/pac/engine/built_in_code.h"

// The first call starts the engine; instance keeps a failed start as null, so later calls return
// false too.
extern "C" __attribute__((visibility("default"))) bool proxyscout_eval_prepare() {
  PacEngine* engine = PacEngine::instance(engine_built_in_code());
  return engine && engine->prepare_global();
}

// Call only after proxyscout_eval_prepare has returned true, as instance is null when the engine
// did not start.
extern "C" __attribute__((visibility("default"))) void proxyscout_eval_run(const PacEvalRun* run,
                                                                           PacOutcome* outcome) {
  *outcome = PacEngine::instance()->run(*run->script, *run->url, *run->host, *run->hooks,
                                        decode_query_time(run->stop));
}
