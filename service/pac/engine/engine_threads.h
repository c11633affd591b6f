// The two threads of the engine's process: one that runs the engine's helper tasks (its
// own pool would start a thread per core), and a watchdog that interrupts a script at its
// deadline.
#pragma once

#include <chrono>

struct JSContext;

// Before the engine's context exists: its helper tasks go to a thread of ours.
void run_engine_tasks_on_one_thread();

// From now until disarm_watchdog, cx is interrupted once the deadline passes; the
// interrupt callback then ends the script (see watchdog_fired).
void arm_watchdog(JSContext* cx, std::chrono::steady_clock::time_point deadline);
void disarm_watchdog();
// Whether the deadline passed since the watchdog was armed, until it is disarmed.
bool watchdog_fired();
