// What a process holds that a query must give back: open descriptors, threads, children.
#pragma once

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

struct ProcessCensus {
  long descriptors;
  long threads;

  static ProcessCensus take() {
    return {count_entries("/proc/self/fd"), count_entries("/proc/self/task")};
  }
  bool operator==(const ProcessCensus&) const = default;

  static long count_entries(const char* directory) {
    long n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
      ++n;
    return n;
  }
};

// A test server thread closes its side of a connection a moment after the client.
inline bool census_settles_to(const ProcessCensus& expected) {
  for (int i = 0; i < 100 && !(ProcessCensus::take() == expected); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ProcessCensus::take() == expected;
}

// True when the process has no child left, neither running nor a zombie.
inline bool no_child_left() {
  return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}
