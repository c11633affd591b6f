#include "service/pac/engine/pac_engine.h"

#include <cstdio>
#include <optional>
#include <utility>

#include <js/BuildId.h>
#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/Initialization.h>
#include <js/MemoryCallbacks.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/String.h>
#include <jsapi.h>

#include "service/common/limits.h"
#include "service/pac/engine/engine_build_id.h"
#include "service/pac/engine/engine_threads.h"
#include "service/pac/engine/job_queue.h"
#include "service/pac/engine/pac_library.h"
#include "service/pac/engine/pac_natives.h"

namespace {

using std::chrono::steady_clock;

constexpr JSClass GLOBAL_CLASS = {
    "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// Deep recursion ends in a script error well before the 8 MiB of the main thread's stack.
constexpr std::size_t STACK_QUOTA = 2 * 1024 * 1024;

// FindProxyForURLEx first, as Microsoft's service; a const or let binding counts too.
constexpr const char* CHOOSE_ENTRY =
    "typeof FindProxyForURLEx === 'function' ? FindProxyForURLEx"
    " : typeof FindProxyForURL === 'function' ? FindProxyForURL : undefined";

JSContext* context = nullptr;
JS::PersistentRootedObject* prepared = nullptr;
// The first global: every later one shares its zone, so that the engine's collections,
// which it schedules by zone, see all of them (in a zone each, thousands of small dead
// globals pile up unseen).
JS::PersistentRootedObject* first_global = nullptr;
// The hooks of the run in progress, for the natives.
const PacHooks* hooks = nullptr;

// Whether the engine ran out of memory in the run in progress.
bool out_of_memory = false;

bool keep_running(JSContext*) {
  return !watchdog_fired();
}

void note_out_of_memory(JSContext*, void*) {
  out_of_memory = true;
}

std::optional<std::string> utf8_of(JSContext* cx, JS::HandleString text) {
  JSLinearString* linear = JS_EnsureLinearString(cx, text);
  if (!linear)
    return std::nullopt;
  std::string out(JS::GetDeflatedUTF8StringLength(linear), '\0');
  out.resize(JS::DeflateStringToUTF8Buffer(linear, mozilla::Span<char>(out.data(), out.size())));
  return out;
}

JSString* string_of(JSContext* cx, const std::string& utf8) {
  return JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(utf8.data(), utf8.size()));
}

// The first argument as UTF-8 text.
std::optional<std::string> argument_text(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedString text(cx, JS::ToString(cx, args.get(0)));
  if (!text)
    return std::nullopt;
  return utf8_of(cx, text);
}

// A native whose result is the string that text_of makes of its arguments; the engine's
// error where it makes none.
template <JSString* (*text_of)(JSContext*, const JS::CallArgs&)>
bool string_native(JSContext* cx, unsigned argc, JS::Value* vp) {
  const JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  JSString* text = text_of(cx, args);
  if (!text)
    return false;
  args.rval().setString(text);
  return true;
}

// The library reads "" as no address: a name that does not resolve, a machine without one.
JSString* address_text(JSContext* cx, const std::optional<std::string>& address) {
  return address ? string_of(cx, *address) : JS_GetEmptyString(cx);
}

JSString* resolved_text(JSContext* cx, const JS::CallArgs& args) {
  const auto name = argument_text(cx, args);
  if (!name)
    return nullptr;
  return address_text(cx, hooks && hooks->resolve ? hooks->resolve(*name) : std::nullopt);
}

// (source, text): source names the function, "alert" or "console.log".
bool hook_show(JSContext* cx, unsigned argc, JS::Value* vp) {
  const JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  const auto source = argument_text(cx, args);
  JS::RootedString text_string(cx, JS::ToString(cx, args.get(1)));
  const auto text = text_string ? utf8_of(cx, text_string) : std::nullopt;
  if (!source || !text)
    return false;
  if (hooks && hooks->show)
    hooks->show(*source, *text);
  args.rval().setUndefined();
  return true;
}

bool hook_now(JSContext*, unsigned argc, JS::Value* vp) {
  const JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setNumber(hooks && hooks->now_ms ? hooks->now_ms() : 0.0);
  return true;
}

JSString* my_ip_text(JSContext* cx, const JS::CallArgs&) {
  return address_text(cx, hooks ? hooks->my_ip : std::nullopt);
}

JSString* my_addresses_text(JSContext* cx, const JS::CallArgs&) {
  std::string joined;
  for (const std::string& address : hooks ? hooks->my_addresses : std::vector<std::string>()) {
    if (!joined.empty())
      joined += ';';
    joined += address;
  }
  return string_of(cx, joined);
}

constexpr JSFunctionSpec HOOKS[] = {
    JS_FN("resolve", string_native<resolved_text>, 1, 0),
    JS_FN("show", hook_show, 2, 0),
    JS_FN("now", hook_now, 0, 0),
    JS_FN("myIpAddress", string_native<my_ip_text>, 0, 0),
    JS_FN("myIpAddresses", string_native<my_addresses_text>, 0, 0),
    JS_FS_END,
};

// The pending exception as "line N: message"; clears it.
std::string error_text(JSContext* cx) {
  if (watchdog_fired())
    return "stopped at its time limit";
  if (out_of_memory) {
    // The engine's own heap limit, or else the process's address space.
    const auto heap = JS_GetGCParameter(cx, JSGC_BYTES);
    return heap + EVAL_HEAP_MAX_BYTES / 16 >= EVAL_HEAP_MAX_BYTES
               ? "stopped at its memory limit (the engine's heap)"
               : "stopped at its memory limit (the process's)";
  }
  if (!JS_IsExceptionPending(cx))
    return "stopped by the engine";
  JS::ExceptionStack exception(cx);
  if (!JS::StealPendingExceptionStack(cx, &exception))
    return "unreadable error";
  JS::ErrorReportBuilder report(cx);
  if (!report.init(cx, exception, JS::ErrorReportBuilder::NoSideEffects))
    return "unreadable error";
  const char* message = report.toStringResult().c_str();
  std::string out;
  if (report.report() && report.report()->lineno > 0)
    out = "line " + std::to_string(report.report()->lineno) + ": ";
  return out + (message ? message : "error");
}

// The completion value of utf8; nullopt with the exception pending. The caller roots it
// before anything else runs.
std::optional<JS::Value> evaluate(JSContext* cx, const std::string& utf8, const char* name) {
  JS::CompileOptions options(cx);
  options.setFileAndLine(name, 1);
  JS::SourceText<mozilla::Utf8Unit> source;
  JS::RootedValue result(cx);
  if (!source.init(cx, utf8.data(), utf8.size(), JS::SourceOwnership::Borrowed) ||
      !JS::Evaluate(cx, options, source, &result))
    return std::nullopt;
  return result.get();
}

const char* type_name(const JS::Value& value) {
  if (value.isUndefined())
    return "undefined";
  if (value.isNull())
    return "null";
  if (value.isNumber())
    return "a number";
  if (value.isBoolean())
    return "a boolean";
  return value.isObject() ? "an object" : "no string";
}

// Where text holds a character that cannot cross to the caller whole: a NUL, which would
// end the list there, or half of a surrogate pair, which UTF-8 and UTF-16 cannot carry.
std::optional<std::size_t> unfit_character_at(JSLinearString* text) {
  const std::size_t length = JS::GetLinearStringLength(text);
  JS::AutoCheckCannotGC nogc;
  if (JS::LinearStringHasLatin1Chars(text)) {
    const JS::Latin1Char* chars = JS::GetLatin1LinearStringChars(nogc, text);
    for (std::size_t i = 0; i < length; ++i) {
      if (chars[i] == 0)
        return i;
    }
    return std::nullopt;
  }
  const char16_t* chars = JS::GetTwoByteLinearStringChars(nogc, text);
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t c = chars[i];
    if (c == 0 || (c >= 0xdc00 && c <= 0xdfff))
      return i;
    if (c >= 0xd800 && c <= 0xdbff) {
      if (i + 1 == length || chars[i + 1] < 0xdc00 || chars[i + 1] > 0xdfff)
        return i;
      ++i;
    }
  }
  return std::nullopt;
}

std::string refusal_of(JSLinearString* text, std::size_t at) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", JS::GetLinearStringCharAt(text, at));
  return std::string("answer refused: ") + code + " at character " + std::to_string(at) +
         " cannot be handed on whole";
}

PacOutcome failed(std::string error) {
  return {std::nullopt, std::move(error)};
}

PacOutcome outcome_of(JSContext* cx, JS::HandleValue answer) {
  if (!answer.isString())
    return failed(std::string("FindProxyForURL answered ") + type_name(answer));
  JS::RootedString text(cx, answer.toString());
  JSLinearString* linear = JS_EnsureLinearString(cx, text);
  if (!linear)
    return failed(error_text(cx));
  if (const auto at = unfit_character_at(linear))
    return failed(refusal_of(linear, *at));
  std::optional<std::string> utf8 = utf8_of(cx, text);
  if (!utf8)
    return failed(error_text(cx));
  return {std::move(utf8), std::string()};
}

// The promise jobs run once the script has loaded and once FindProxyForURL has returned,
// as a browser runs them whenever the script's own code is done.
PacOutcome run_in_global(JSContext* cx, JS::HandleObject global, const std::string& script,
                         const std::string& url, const std::string& host) {
  JS::RootedValueArray<2> args(cx);
  JSString* url_text = string_of(cx, url);
  if (url_text)
    args[0].setString(url_text);
  JSString* host_text = url_text ? string_of(cx, host) : nullptr;
  if (host_text)
    args[1].setString(host_text);
  if (!host_text || !evaluate(cx, script, "pac") || !drain_jobs(cx))
    return failed(error_text(cx));
  const std::optional<JS::Value> chosen = evaluate(cx, CHOOSE_ENTRY, "entry");
  if (!chosen)
    return failed(error_text(cx));
  JS::RootedValue entry(cx, *chosen);
  if (!entry.isObject())
    return failed("defines no function FindProxyForURL");
  JS::RootedValue answer(cx);
  if (!JS_CallFunctionValue(cx, global, entry, args, &answer) || !drain_jobs(cx))
    return failed(error_text(cx));
  return outcome_of(cx, answer);
}

// The engine tags compiled code with it and refuses code of another tag.
const std::optional<std::string>& build_id() {
  static const std::optional<std::string> id = engine_build_id();
  return id;
}

bool tell_build_id(JS::BuildIdCharVector* out) {
  return out->append(build_id()->data(), build_id()->size());
}

bool (*save_built_in)(EngineBuiltInCode) = nullptr;

bool hand_to_save(JSContext*, JS::SelfHostedCache code) {
  return save_built_in(EngineBuiltInCode(code.data(), code.size()));
}

// Without a build ID the engine can neither tag nor check compiled code: it compiles its own.
bool start_engine(EngineBuiltInCode built_in, JS::SelfHostedWriter writer) {
  const bool tagged = build_id().has_value();
  if (tagged)
    JS::SetProcessBuildIdOp(tell_build_id);
  // No writable and executable memory: the interpreter only, no WebAssembly.
  JS::DisableJitBackend();
  if (!JS_Init())
    return false;
  run_engine_tasks_on_one_thread();
  context = JS_NewContext(EVAL_HEAP_MAX_BYTES);
  if (!context)
    return false;
  JS_SetGCParameter(context, JSGC_MAX_BYTES, EVAL_HEAP_MAX_BYTES);
  JS_SetNativeStackQuota(context, STACK_QUOTA);
  const JS::SelfHostedCache cache =
      tagged ? JS::SelfHostedCache(built_in.data(), built_in.size()) : JS::SelfHostedCache();
  install_job_queue(context);
  JS::SetOutOfMemoryCallback(context, note_out_of_memory, nullptr);
  return JS::InitSelfHostedCode(context, cache, tagged ? writer : nullptr) &&
         JS_AddInterruptCallback(context, keep_running);
}

}  // namespace

PacEngine* PacEngine::instance(EngineBuiltInCode built_in) {
  static PacEngine* engine = start_engine(built_in, nullptr) ? new PacEngine : nullptr;
  return engine;
}

bool PacEngine::compile_built_in_code(bool (*save)(EngineBuiltInCode)) {
  save_built_in = save;
  return start_engine({}, hand_to_save) && (build_id().has_value() || save({}));
}

bool PacEngine::prepare_global() {
  JSContext* cx = context;
  if (prepared)
    return true;
  JS::RealmOptions options;
  if (first_global)
    options.creationOptions().setNewCompartmentInExistingZone(*first_global);
  JS::RootedObject global(
      cx, JS_NewGlobalObject(cx, &GLOBAL_CLASS, nullptr, JS::FireOnNewGlobalHook, options));
  if (!global)
    return false;
  JSAutoRealm realm(cx, global);
  JS::RootedObject hook_object(cx, JS_NewPlainObject(cx));
  if (!hook_object || !JS_DefineFunctions(cx, hook_object, HOOKS) ||
      !define_pac_natives(cx, hook_object)) {
    JS_ClearPendingException(cx);
    return false;
  }
  const std::optional<JS::Value> made =
      evaluate(cx, std::string(pac_library_source()), "pac_library.js");
  if (!made) {
    JS_ClearPendingException(cx);
    return false;
  }
  JS::RootedValue library(cx, *made);
  JS::RootedValueArray<1> args(cx);
  args[0].setObject(*hook_object);
  JS::RootedValue ignored(cx);
  if (!JS_CallFunctionValue(cx, global, library, args, &ignored)) {
    JS_ClearPendingException(cx);
    return false;
  }
  // The time zone is read at the first date: here, before any script runs.
  if (!evaluate(cx, "new Date(0).getHours()", "zone"))
    JS_ClearPendingException(cx);
  prepared = new JS::PersistentRootedObject(cx, global);
  if (!first_global)
    first_global = new JS::PersistentRootedObject(cx, global);
  return true;
}

PacOutcome PacEngine::run(const std::string& script, const std::string& url,
                          const std::string& host, const PacHooks& run_hooks,
                          steady_clock::time_point deadline) {
  JSContext* cx = context;
  if (!prepare_global())
    return {std::nullopt, "the engine could not set up its global"};
  JS::RootedObject global(cx, *prepared);
  delete prepared;
  prepared = nullptr;
  hooks = &run_hooks;
  out_of_memory = false;
  arm_watchdog(cx, deadline);
  PacOutcome outcome;
  {
    JSAutoRealm realm(cx, global);
    outcome = run_in_global(cx, global, script, url, host);
    JS_ClearPendingException(cx);
    // Jobs a failed run left belong to its global, which is dropped.
    drop_jobs();
  }
  disarm_watchdog();
  hooks = nullptr;
  global = nullptr;
  return outcome;
}
