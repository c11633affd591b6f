// Runs a piece of a test in a child process whose network is an empty namespace with a
// DNS server on its loopback that never answers, or none at all.
#pragma once

#include <functional>
#include <string>

#include "tests/service/support/forked_report.h"

// Skipped is set when this machine cannot make such a namespace (not root).
// body runs in the child and writes its findings into the report.
IsolatedOutcome run_with_silent_dns(const std::function<void(std::string& report)>& body);
// The same without the server: every name lookup is refused at once.
IsolatedOutcome run_without_dns(const std::function<void(std::string& report)>& body);
