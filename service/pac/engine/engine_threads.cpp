#include "service/pac/engine/engine_threads.h"

// First: the engine's other headers need its macros.
#include <jsapi.h>

#include <js/Interrupt.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "service/pac/engine/engine_release.h"

namespace {

using engine_release::HelperTask;
using std::chrono::steady_clock;

// Never destroyed: the threads live as long as the process, which ends with _exit.
struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<HelperTask> tasks;
  bool running = false;
  bool closing = false;
  JSContext* cx = nullptr;
  bool armed = false;
  unsigned generation = 0;
  steady_clock::time_point deadline{};
  std::atomic<bool> fired{false};
};

Shared& shared() {
  static Shared* state = new Shared;
  return *state;
}

// Called by the engine, perhaps with its own lock held: only queues and wakes.
void take(HelperTask task) {
  Shared& s = shared();
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    s.tasks.push_back(task);
  }
  s.changed.notify_all();
}

void run_tasks() {
  Shared& s = shared();
  for (;;) {
    HelperTask task{};
    {
      std::unique_lock<std::mutex> hold(s.lock);
      s.changed.wait(hold, [&] { return !s.closing && !s.tasks.empty(); });
      task = s.tasks.front();
      s.tasks.pop_front();
      s.running = true;
    }
    engine_release::run_helper_task(task);
    {
      const std::lock_guard<std::mutex> hold(s.lock);
      s.running = false;
    }
    s.changed.notify_all();
  }
}

// A process that ends by exit (a test's, not the service's child) destroys the engine's
// static locks after this has run, as they were made first: a task still running would
// hold one of them (SpiderMonkey 128 then crashes), so it ends first and no other starts.
void close_at_exit() {
  Shared& s = shared();
  std::unique_lock<std::mutex> hold(s.lock);
  s.closing = true;
  s.changed.wait_for(hold, std::chrono::seconds(1), [&] { return !s.running; });
}

void watch() {
  Shared& s = shared();
  std::unique_lock<std::mutex> hold(s.lock);
  for (;;) {
    s.changed.wait(hold, [&] { return s.armed; });
    const unsigned generation = s.generation;
    const steady_clock::time_point deadline = s.deadline;
    if (s.changed.wait_until(hold, deadline,
                             [&] { return !s.armed || s.generation != generation; }))
      continue;
    s.fired = true;
    s.armed = false;
    JS_RequestInterruptCallback(s.cx);
  }
}

}  // namespace

void run_engine_tasks_on_one_thread() {
  // One thread for the tasks; the engine hands out no more than one at a time.
  engine_release::hand_helper_tasks_to(take, 1, 1024 * 1024);
  std::atexit(close_at_exit);
  std::thread(run_tasks).detach();
  std::thread(watch).detach();
}

void arm_watchdog(JSContext* cx, steady_clock::time_point deadline) {
  Shared& s = shared();
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    s.cx = cx;
    s.deadline = deadline;
    s.armed = true;
    ++s.generation;
    s.fired = false;
  }
  s.changed.notify_all();
}

void disarm_watchdog() {
  Shared& s = shared();
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    s.armed = false;
    // An interrupt the run did not take lets the next code run on.
    s.fired = false;
  }
  s.changed.notify_all();
}

bool watchdog_fired() {
  return shared().fired;
}
