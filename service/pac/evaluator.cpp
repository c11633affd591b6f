#include "service/pac/evaluator.h"

#include <fcntl.h>
#include <pacparser.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

#include "service/common/child_call.h"
#include "service/query/limits.h"

namespace {

// pacparser answers the script's DNS functions itself, so the child needs the resolver.
// An engine that asks the parent instead would run with no socket at all:
// {"evaluation", false, false, <its threads>, true}.
constexpr ChildProfile EVALUATION_CHILD{"evaluation", true, false, false, false};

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

// The script last: it may hold anything, a NUL too (pacparser would stop there anyway).
std::string encode(const PacCall& call) {
  const char nul = '\0';
  return call.url + nul + call.host + nul + call.my_ip + nul + call.script;
}

bool decode(const std::string& text, PacCall& call) {
  const std::size_t host = text.find('\0');
  const std::size_t my_ip = host == std::string::npos ? host : text.find('\0', host + 1);
  const std::size_t script = my_ip == std::string::npos ? my_ip : text.find('\0', my_ip + 1);
  if (script == std::string::npos)
    return false;
  call = {text.substr(script + 1), text.substr(0, host), text.substr(host + 1, my_ip - host - 1),
          text.substr(my_ip + 1, script - my_ip - 1)};
  return true;
}

// Runs in the child before any script has come.
ChildWork prepare_pacparser() {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  pacparser_set_error_printer(discard_error);
  pacparser_enable_microsoft_extensions();
  const bool ready = pacparser_init() != 0;
  return [ready](const std::string& text, std::string& answer) {
    PacCall call;
    if (!ready || !decode(text, call))
      return false;
    // Untrusted code from here on.
    limit_child();
    if (!call.my_ip.empty())
      pacparser_setmyip(call.my_ip.c_str());
    if (!pacparser_parse_pac_string(call.script.c_str()) ||
        !pacparser_parse_pac_string(STRING_ANSWERS_ONLY))
      return false;
    const char* result = pacparser_find_proxy(call.url.c_str(), call.host.c_str());
    if (!result)
      return false;
    answer = result;
    // The child is killed right after; pacparser_cleanup would only spend its time.
    return true;
  };
}

}  // namespace

PacEvaluator::PacEvaluator(Trace trace)
    : child_(prepare_pacparser, ChildConfinement(EVALUATION_CHILD, {}, trace)) {}

std::optional<std::string> PacEvaluator::evaluate(const PacCall& call,
                                                  std::chrono::steady_clock::time_point deadline) {
  if (!safe_to_quote(call.url) || !safe_to_quote(call.host))
    return std::nullopt;
  return child_.call(encode(call), PAC_ANSWER_MAX_BYTES, deadline);
}

std::optional<std::string> evaluate_pac(const PacCall& call,
                                        std::chrono::steady_clock::time_point deadline,
                                        Trace trace) {
  return PacEvaluator(trace).evaluate(call, deadline);
}
