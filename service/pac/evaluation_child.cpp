#include "service/pac/evaluation_child.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "service/common/budget.h"
#include "service/common/child_module.h"
#include "service/common/clock.h"
#include "service/common/limits.h"
#include "service/pac/engine/engine_module.h"
#include "service/pac/evaluation_messages.h"
#include "service/pac/script_text.h"

namespace {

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

// The CPU time is a backstop behind the engine's interrupt at the wall time: what the
// child has used so far (the engine's start) and the wall time left, rounded up to whole
// seconds, past which the kernel ends the child.
void limit_child(QueryClock::duration left) {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const auto seconds = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1 +
                                           std::chrono::ceil<std::chrono::seconds>(left).count());
  const rlimit cpu{seconds, seconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  // The child starts with the parent's mappings (under AddressSanitizer terabytes of
  // reserved shadow) and the engine's, so the limit is what is mapped plus the headroom.
  const std::size_t mapped = mapped_bytes();
  if (mapped > 0) {
    const rlimit memory{mapped + EVAL_MEMORY_HEADROOM, mapped + EVAL_MEMORY_HEADROOM};
    setrlimit(RLIMIT_AS, &memory);
  }
}

// In the child, whose engine stops the script on the machine's clock.
double milliseconds_since(QueryTime start) {
  return std::chrono::duration<double, std::milli>(machine_now() - start).count();
}

std::string after(QueryTime start) {
  char text[48];
  std::snprintf(text, sizeof text, " after %.1f ms", milliseconds_since(start));
  return text;
}

// Reset for every evaluation. Answers are kept here too: a rule list asks for the same
// host again and again, and each question is a round trip to the parent.
bool lookups_spent = false;
std::map<std::string, std::optional<std::string>> looked_up;
int texts_shown = 0;

// A script that alerts or logs without end, or megabytes, must not flood the trace.
constexpr int MAX_SHOWN_TEXTS = 100;
constexpr std::size_t MAX_SHOWN_BYTES = 1024;

// What alert() and console.log() write: "alert", "console.log", ... and the text.
void trace_script_text(const Trace& trace, const std::string& source, const std::string& text) {
  if (++texts_shown > MAX_SHOWN_TEXTS) {
    if (texts_shown == MAX_SHOWN_TEXTS + 1)
      trace.event(TraceStep::PAC, "later alert and console texts not shown");
    return;
  }
  std::size_t size = std::min(text.size(), MAX_SHOWN_BYTES);
  // Cut between characters.
  while (size > 0 && size < text.size() && (static_cast<unsigned char>(text[size]) & 0xc0) == 0x80)
    --size;
  trace.event(TraceStep::PAC, source + " " + trace_quote(std::string_view(text).substr(0, size)) +
                                  (size < text.size() ? " (cut)" : ""));
}

std::optional<std::string> resolve_in_parent(const std::string& name) {
  const auto known = looked_up.find(name);
  if (known != looked_up.end())
    return known->second;
  if (lookups_spent)
    return std::nullopt;
  const std::optional<std::string> asked = ask_parent(NameQuestion{name}.encode());
  const std::optional<AddressList> addresses =
      asked ? NameAddresses::decode(*asked).addresses : std::nullopt;
  lookups_spent = !addresses;
  if (lookups_spent)
    return std::nullopt;
  // A name with no address is remembered as none.
  std::optional<std::string> text;
  if (!addresses->empty())
    text = addresses->script_text();
  looked_up.insert_or_assign(name, text);
  return text;
}

}  // namespace

ChildWork prepare_evaluation_child(const std::optional<std::string>& engine_module,
                                   const Trace& trace) {
  // The engine's set-up calls few of the library's functions.
  const Result<void*> module = load_child_module(engine_module);
  const auto prepare =
      child_module_entry<PacEvalPrepare>(module ? *module : nullptr, PAC_EVAL_PREPARE);
  const auto run = child_module_entry<PacEvalEntry>(module ? *module : nullptr, PAC_EVAL_ENTRY);
  const bool ready = prepare && run && prepare();
  if (!module)
    trace.event(TraceStep::PAC, "cannot load " + engine_module.value_or(PAC_EVAL_MODULE_NAME) +
                                    ": " + module.reason());
  return [run, ready, trace](const std::string& request) -> Result<std::string> {
    if (!ready)
      trace.event(TraceStep::PAC, "the JavaScript engine did not start");
    const std::optional<EvaluationRequest> decoded =
        ready ? EvaluationRequest::decode(request) : std::nullopt;
    if (!decoded)
      return Failure{ready ? "not an evaluation request" : "no engine"};
    const auto& [deadline, call] = *decoded;
    const auto start = machine_now();
    const QueryClock::duration left =
        std::max(decode_query_time(deadline) - start, QueryClock::duration::zero());
    lookups_spent = false;
    looked_up.clear();
    texts_shown = 0;
    // Untrusted code from here on.
    limit_child(left);
    const PacHooks hooks{
        resolve_in_parent,
        [&trace](const std::string& source, const std::string& text) {
          trace_script_text(trace, source, text);
        },
        [] {
          using namespace std::chrono;
          return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
        },
        call.my_ip, call.my_addresses};
    // The engine stops the script a little before the parent would kill the child, so
    // the trace tells why.
    const auto stop = start + script_run_time(left);
    const std::string script = pac_script_text(call.script);
    const PacEvalRun request_to_engine{&script, &call.url, &call.host, &hooks,
                                       encode_query_time(stop)};
    PacOutcome outcome;
    run(&request_to_engine, &outcome);
    if (!outcome.answer) {
      const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(stop - start);
      trace.event(TraceStep::PAC, "script failed" + after(start) + " of its " +
                                      std::to_string(limit.count()) +
                                      " ms: " + trace_quote(outcome.error));
      return Failure{"the script failed"};
    }
    if (outcome.answer->size() > PAC_ANSWER_MAX_BYTES) {
      trace.event(TraceStep::PAC, "answer of " + std::to_string(outcome.answer->size()) +
                                      " bytes refused" + after(start));
      return Failure{"an answer too long"};
    }
    trace.event(TraceStep::PAC, "answer " + trace_quote(*outcome.answer) + after(start));
    // The child is killed right after; the engine's shutdown would only spend its time.
    return *outcome.answer;
  };
}
