#include "service/pac_eval.h"

#include <fcntl.h>
#include <pacparser.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

#include "service/child_call.h"
#include "service/service_timeouts.h"

namespace {

// Script errors must not reach the tool's standard output.
int discard_error(const char*, va_list) {
  return 0;
}

// pacparser calls FindProxyForURL alone and turns null, undefined or an object into
// text. Microsoft's service prefers FindProxyForURLEx, and only a string is an answer.
constexpr const char* STRING_ANSWERS_ONLY = R"(
  (function () {
    var find = typeof FindProxyForURLEx == "function" ? FindProxyForURLEx : FindProxyForURL;
    FindProxyForURL = function (url, host) {
      var answer = find(url, host);
      if (typeof answer != "string") throw "FindProxyForURL returned no string";
      return answer;
    };
  })();)";

// pacparser pastes url and host between single quotes into the call it evaluates.
bool safe_to_quote(const std::string& text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '\'' || c == '\\')
      return false;
  }
  return true;
}

// Size of the address space already mapped, in bytes; 0 when unknown.
std::size_t mapped_bytes() {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char text[64] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0)
    return 0;
  return std::strtoull(text, nullptr, 10) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void limit_child() {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const rlimit cpu{static_cast<rlim_t>(EVAL_CPU_SECONDS),
                   static_cast<rlim_t>(EVAL_CPU_SECONDS + 1)};
  setrlimit(RLIMIT_CPU, &cpu);
  // The child starts with the parent's mappings (under AddressSanitizer terabytes of
  // reserved shadow), so the limit is what is mapped plus the headroom.
  const std::size_t mapped = mapped_bytes();
  if (mapped > 0) {
    const rlimit memory{mapped + EVAL_MEMORY_HEADROOM, mapped + EVAL_MEMORY_HEADROOM};
    setrlimit(RLIMIT_AS, &memory);
  }
}

bool run_script(const PacCall& call, std::string& answer) {
  limit_child();
  pacparser_set_error_printer(discard_error);
  pacparser_enable_microsoft_extensions();
  if (!pacparser_init())
    return false;
  if (!call.my_ip.empty())
    pacparser_setmyip(call.my_ip.c_str());
  if (!pacparser_parse_pac_string(call.script.c_str()))
    return false;
  if (!pacparser_parse_pac_string(STRING_ANSWERS_ONLY))
    return false;
  const char* result = pacparser_find_proxy(call.url.c_str(), call.host.c_str());
  if (!result)
    return false;
  answer = result;
  // The child exits right after; pacparser_cleanup would only spend its time.
  return true;
}

}  // namespace

std::optional<std::string> evaluate_pac(const PacCall& call,
                                        std::chrono::steady_clock::time_point deadline) {
  if (!safe_to_quote(call.url) || !safe_to_quote(call.host))
    return std::nullopt;
  return call_in_child([&](std::string& answer) { return run_script(call, answer); },
                       PAC_ANSWER_MAX_BYTES, deadline);
}
