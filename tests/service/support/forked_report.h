// Runs a piece of a test in a forked process, set up first in a way the test process
// itself must not be (another namespace, another user), and takes back its report.
#pragma once

#include <functional>
#include <string>

struct IsolatedOutcome {
  bool skipped = false;
  std::string report;  // what the body wrote, at most a few hundred bytes
};

// When setup fails, the outcome is skipped with why_skipped as its report.
IsolatedOutcome run_forked(const std::function<bool()>& setup, const std::string& why_skipped,
                           const std::function<void(std::string& report)>& body);

// This process as nobody/nogroup, without supplementary groups; false unless root.
bool become_nobody();

// The body as nobody/nogroup, without supplementary groups: a user's run of the tool.
// Skipped unless root.
IsolatedOutcome run_as_nobody(const std::function<void(std::string& report)>& body);
