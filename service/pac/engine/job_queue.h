// The engine's queue of promise jobs (then callbacks, await resumptions), which the
// engine has none of by itself: a script that made a promise job would crash it.
#pragma once

struct JSContext;

// From now on cx queues its promise jobs here.
void install_job_queue(JSContext* cx);

// Runs the queued jobs, and those they queue, until none is left: true then. false when
// the engine stopped a job (the time limit, memory) or the deadline passed between jobs;
// the jobs left are dropped. A job's own exception ends that job only, as in a browser.
bool drain_jobs(JSContext* cx);

// Drops every queued job, for the next run to start with none.
void drop_jobs();
