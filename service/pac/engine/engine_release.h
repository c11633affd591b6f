// What differs between the SpiderMonkey releases the service builds with (102 and 128),
// in one place: the rest of the engine's code is the same for both.
#pragma once

// First: the engine's other headers need its macros.
#include <jsapi.h>

#include <js/Promise.h>

#include <cstddef>

namespace JS {
class HelperThreadTask;
}

namespace engine_release {

#if MOZJS_MAJOR_VERSION >= 128
// A helper task the engine hands over; our thread runs it once.
struct HelperTask {
  JS::HelperThreadTask* task;
};
#else
// 102 hands over no task, only word that one waits: running it takes the engine's next.
struct HelperTask {};
#endif

// From now on the engine gives its helper tasks to take instead of starting threads.
void hand_helper_tasks_to(void (*take)(HelperTask), std::size_t threads, std::size_t stack_size);
void run_helper_task(HelperTask task);

// The engine's job queue interface as this release declares it.
class JobQueue : public JS::JobQueue {
#if MOZJS_MAJOR_VERSION >= 128
 public:
  // A drain that stops drops the jobs left: none is ever left behind by runJobs.
  bool isDrainingStopped() const override;
#endif
};

}  // namespace engine_release
