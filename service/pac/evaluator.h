// Evaluation of a PAC script: FindProxyForURL(url, host), sandboxed.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "service/common/child_call.h"
#include "service/common/trace.h"

struct PacCall {
  std::string script;
  std::string url;
  std::string host;
  std::string my_ip;  // what myIpAddress() answers; empty leaves pacparser's own guess
};

// One evaluation. The child starts at construction and sets up pacparser with Microsoft's
// IPv6 extensions while the script is still being fetched; it is killed with this object.
// The child is confined before pacparser is set up; trace tells when that fails.
class PacEvaluator {
 public:
  explicit PacEvaluator(Trace trace = {});

  // The script runs in that child, limited in CPU time and memory from before it is parsed,
  // and killed at the deadline. The string FindProxyForURL returns, or nullopt when the
  // script fails to parse, throws, overruns, returns no string or a string longer than
  // PAC_ANSWER_MAX_BYTES, and when url or host hold a quote, a backslash or a control
  // character (pacparser would paste them into code).
  std::optional<std::string> evaluate(const PacCall& call,
                                      std::chrono::steady_clock::time_point deadline);

 private:
  EarlyChild child_;
};

// One evaluation with a child of its own.
std::optional<std::string> evaluate_pac(const PacCall& call,
                                        std::chrono::steady_clock::time_point deadline,
                                        Trace trace = {});
