#include "service/common/trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "proxy/report_text.h"

Trace Trace::from_environment() {
  const char* setting = std::getenv("PROXYSCOUT_TRACE");
  if (!setting || std::strcmp(setting, "1") != 0)
    return {};
  return {STDERR_FILENO, std::chrono::steady_clock::now()};
}

void Trace::event(std::string_view step, std::string_view text) const {
  if (!enabled())
    return;
  const auto since = std::chrono::steady_clock::now() - start_;
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "proxyscout-trace +%.1f ms ", ms);
  std::string line = stamp;
  line.append(step).append(" ").append(text).append("\n");
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string trace_quote(std::string_view text) {
  // Not "\"" + ...: GCC 12's -Wrestrict takes that for an overlapping copy when optimised.
  std::string quoted = "\"";
  quoted += escape_controls(mask_credentials(text));
  quoted += '"';
  return quoted;
}
