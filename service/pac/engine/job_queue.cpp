#include "service/pac/engine/job_queue.h"

// First: the engine's other headers need its macros.
#include <jsapi.h>

#include <js/AllocPolicy.h>
#include <js/CallAndConstruct.h>
#include <js/GCVector.h>
#include <js/Promise.h>

#include <utility>

#include "service/pac/engine/engine_release.h"
#include "service/pac/engine/engine_threads.h"

namespace {

using Jobs = JS::GCVector<JSObject*, 0, js::SystemAllocPolicy>;

class PacJobQueue : public engine_release::JobQueue {
 public:
  explicit PacJobQueue(JSContext* cx) : jobs_(cx) {}

  JSObject* getIncumbentGlobal(JSContext* cx) override { return JS::CurrentGlobalOrNull(cx); }

  bool enqueuePromiseJob(JSContext* cx, JS::HandleObject, JS::HandleObject job, JS::HandleObject,
                         JS::HandleObject) override {
    if (!jobs_.append(job)) {
      JS_ReportOutOfMemory(cx);
      return false;
    }
    return true;
  }

  void runJobs(JSContext* cx) override { drain(cx); }

  bool empty() const override { return jobs_.empty(); }

  bool drain(JSContext* cx) {
    JS::Rooted<Jobs> batch(cx);
    JS::RootedObject job(cx);
    JS::RootedValue ignored(cx);
    // Jobs queued meanwhile make the next batch, so a chain of them holds one at a time.
    while (!jobs_.empty()) {
      std::swap(batch.get(), jobs_.get());
      for (std::size_t next = 0; next < batch.length(); ++next) {
        if (watchdog_fired())
          return stop();
        job = batch[next];
        JSAutoRealm realm(cx, job);
        if (!JS::Call(cx, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &ignored)) {
          // Without an exception the engine itself stopped the job.
          if (!JS_IsExceptionPending(cx))
            return stop();
          JS_ClearPendingException(cx);
        }
      }
      batch.clear();
    }
    return true;
  }

  bool stop() {
    jobs_.clear();
    return false;
  }

  void drop() { jobs_.clear(); }

 private:
  // Kept for the engine's debugger, which our globals never have.
  class Saved : public SavedJobQueue {
   public:
    Saved(JSContext* cx, PacJobQueue& queue) : queue_(queue), jobs_(cx) {
      std::swap(jobs_.get(), queue_.jobs_.get());
    }
    ~Saved() override { std::swap(jobs_.get(), queue_.jobs_.get()); }

   private:
    PacJobQueue& queue_;
    JS::PersistentRooted<Jobs> jobs_;
  };

  js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext* cx) override {
    auto saved = js::MakeUnique<Saved>(cx, *this);
    if (!saved)
      JS_ReportOutOfMemory(cx);
    return saved;
  }

  JS::PersistentRooted<Jobs> jobs_;
};

// Lives as long as the engine, which is never shut down.
PacJobQueue* queue = nullptr;

}  // namespace

void install_job_queue(JSContext* cx) {
  if (!queue)
    queue = new PacJobQueue(cx);
  JS::SetJobQueue(cx, queue);
}

bool drain_jobs(JSContext* cx) {
  return !queue || queue->drain(cx);
}

void drop_jobs() {
  if (queue)
    queue->drop();
}
