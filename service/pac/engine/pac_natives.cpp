#include "service/pac/engine/pac_natives.h"

#include <optional>
#include <span>

#include <js/CallArgs.h>
#include <js/ErrorReport.h>
#include <js/PropertyAndElement.h>
#include <js/PropertySpec.h>
#include <js/String.h>
#include <jsapi.h>

#include "service/pac/engine/engine_threads.h"
#include "service/pac/engine/native_matching.h"

namespace {

// read(chars) over the string's code units, in the width the engine keeps them.
template <typename Read>
auto with_code_units(JSLinearString* text, const JS::AutoCheckCannotGC& nogc, Read&& read) {
  const std::size_t length = JS::GetLinearStringLength(text);
  if (JS::LinearStringHasLatin1Chars(text))
    return read(
        std::span<const JS::Latin1Char>(JS::GetLatin1LinearStringChars(nogc, text), length));
  return read(std::span<const char16_t>(JS::GetTwoByteLinearStringChars(nogc, text), length));
}

// (text, pattern), both strings, the library having converted them. A search that runs
// into the evaluation's time limit ends the evaluation, as the interrupt would.
bool shell_expression_matches_native(JSContext* cx, unsigned argc, JS::Value* vp) {
  const JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  if (!args.get(0).isString() || !args.get(1).isString()) {
    JS_ReportErrorASCII(cx, "shellExpressionMatches takes two strings");
    return false;
  }
  JS::RootedString text(cx, args[0].toString());
  JS::RootedString pattern(cx, args[1].toString());
  if (!JS_EnsureLinearString(cx, text) || !JS_EnsureLinearString(cx, pattern))
    return false;
  std::optional<bool> matches;
  {
    JS::AutoCheckCannotGC nogc;
    matches = with_code_units(JS_ASSERT_STRING_IS_LINEAR(text), nogc, [&](auto text_units) {
      return with_code_units(JS_ASSERT_STRING_IS_LINEAR(pattern), nogc, [&](auto pattern_units) {
        return shell_expression_matches(text_units, pattern_units, watchdog_fired);
      });
    });
  }
  if (!matches)
    return false;
  args.rval().setBoolean(*matches);
  return true;
}

// (text): the dotted IPv4 address as a number; null for a non-string or anything else.
bool parse_ipv4_native(JSContext* cx, unsigned argc, JS::Value* vp) {
  const JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setNull();
  if (!args.get(0).isString())
    return true;
  JS::RootedString text(cx, args[0].toString());
  if (!JS_EnsureLinearString(cx, text))
    return false;
  JS::AutoCheckCannotGC nogc;
  const std::optional<std::uint32_t> value = with_code_units(
      JS_ASSERT_STRING_IS_LINEAR(text), nogc, [](auto units) { return dotted_ipv4_value(units); });
  if (value)
    args.rval().setNumber(*value);
  return true;
}

constexpr JSFunctionSpec NATIVES[] = {
    JS_FN("shellExpressionMatches", shell_expression_matches_native, 2, 0),
    JS_FN("parseIPv4", parse_ipv4_native, 1, 0),
    JS_FS_END,
};

}  // namespace

bool define_pac_natives(JSContext* cx, JS::HandleObject hooks) {
  return JS_DefineFunctions(cx, hooks, NATIVES);
}
