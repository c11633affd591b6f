/*
 * Joins the engine's helper task callback to one function of ours: dispatch wraps what the engine
 * gives and passes it to taker, and run_helper_task runs it on the calling thread.
 */
#include "service/pac/engine/engine_release.h"

#include <js/HelperThreadAPI.h>

namespace engine_release {

namespace {
// Set once, before the engine has any task to give.
void (*taker)(HelperTask) = nullptr;

#if MOZJS_MAJOR_VERSION >= 128
void dispatch(JS::HelperThreadTask* task) {
  taker(HelperTask{task});
}
#else
void dispatch(JS::DispatchReason) {
  taker(HelperTask{});
}
#endif
}  // namespace

void hand_helper_tasks_to(void (*take)(HelperTask), std::size_t threads, std::size_t stack_size) {
  // Stored before the callback is registered, because dispatch calls taker without a null check.
  taker = take;
  JS::SetHelperThreadTaskCallback(dispatch, threads, stack_size);
}

#if MOZJS_MAJOR_VERSION >= 128
bool JobQueue::isDrainingStopped() const {
  return false;
}
#endif

void run_helper_task([[maybe_unused]] HelperTask task) {
#if MOZJS_MAJOR_VERSION >= 128
  JS::RunHelperThreadTask(task.task);
#else
  JS::RunHelperThreadTask();
#endif
}

}  // namespace engine_release
