// Runs a piece of work in a forked child and takes back only the text it produces.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The work runs in a child process and fills its result; true means success. The parent
// waits until the deadline, then kills and reaps the child: when this returns, the child,
// its threads and the pipe are gone. nullopt when the work failed, died, overran the
// deadline or produced more than max_bytes.
// In a host with other threads the child may find a lock that another thread held at the
// fork; it then hangs and is killed at the deadline like any other overrun.
std::optional<std::string> call_in_child(const std::function<bool(std::string& result)>& work,
                                         std::size_t max_bytes,
                                         std::chrono::steady_clock::time_point deadline);
