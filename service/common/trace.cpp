#include "service/common/trace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "service/common/whole_buffer.h"
#include "text/report_text.h"

namespace {

std::string_view name_of(TraceStep step) {
  switch (step) {
    case TraceStep::QUERY:
      return "query";
    case TraceStep::DHCP:
      return "dhcp";
    case TraceStep::DNS:
      return "dns";
    case TraceStep::FETCH:
      return "fetch";
    case TraceStep::PAC:
      return "pac";
    case TraceStep::CHILD:
      return "child";
    case TraceStep::CONFINE:
      return "confine";
  }
  return "?";
}

}  // namespace

Trace Trace::from_environment(const ReadClock& now) {
  const char* setting = std::getenv("PROXYSCOUT_TRACE");
  if (!setting || std::strcmp(setting, "1") != 0)
    return {};
  return {STDERR_FILENO, now};
}

void Trace::event(TraceStep step, std::string_view text) const {
  if (!enabled())
    return;
  const auto since = now_() - start_;
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "proxyscout-trace +%.1f ms ", ms);
  std::string line = stamp;
  line.append(name_of(step)).append(" ").append(text).append("\n");
  write_whole(fd_, line.data(), line.size(), nullptr);
}

std::string trace_shown(std::string_view text) {
  return escape_controls(mask_credentials(text));
}

std::string trace_quote(std::string_view text) {
  // Built by appending: GCC 12 at -O3 warns of an overlap in "literal" + std::string&&.
  std::string out = "\"";
  out += trace_shown(text);
  out += '"';
  return out;
}
