// The module's entry points, as the platform HTTP service declares them. Strings handed
// over are malloc'ed UTF-16, released by the caller with free().
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/winhttp.h"
#include "service/common/limits.h"
#include "service/common/url_host.h"
#include "service/module/last_error.h"
#include "service/module/session_registry.h"
#include "service/module/system_steps.h"
#include "service/query/decider.h"
#include "text/utf_convert.h"

#define PROXYSCOUT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr DWORD WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY = 4;

BOOL fail(DWORD error) {
  set_last_error(error);
  return 0;
}

std::string narrow(LPCWSTR text) {
  return text ? wide_to_utf8(wide_from_cstr(text)) : std::string();
}

bool valid_access_type(DWORD access_type, LPCWSTR proxy_name) {
  switch (access_type) {
    case WINHTTP_ACCESS_TYPE_DEFAULT_PROXY:
    case WINHTTP_ACCESS_TYPE_NO_PROXY:
    case WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY:
      return true;
    case WINHTTP_ACCESS_TYPE_NAMED_PROXY:
      return proxy_name && *proxy_name;
    default:
      return false;
  }
}

bool valid_options(const WINHTTP_AUTOPROXY_OPTIONS& options) {
  constexpr DWORD DETECT_TYPES = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  const bool auto_detect = options.dwFlags & WINHTTP_AUTOPROXY_AUTO_DETECT;
  const bool config_url = options.dwFlags & WINHTTP_AUTOPROXY_CONFIG_URL;
  if (options.lpvReserved || options.dwReserved)
    return false;
  if (!auto_detect && !config_url)
    return false;
  if (auto_detect && !(options.dwAutoDetectFlags & DETECT_TYPES))
    return false;
  if (config_url && !(options.lpszAutoConfigUrl && *options.lpszAutoConfigUrl))
    return false;
  return true;
}

ProxyQuery query_of(std::string url, const WINHTTP_AUTOPROXY_OPTIONS& options) {
  ProxyQuery query;
  query.url = std::move(url);
  if (options.dwFlags & WINHTTP_AUTOPROXY_AUTO_DETECT) {
    query.detect_by_dhcp = options.dwAutoDetectFlags & WINHTTP_AUTO_DETECT_TYPE_DHCP;
    query.detect_by_dns = options.dwAutoDetectFlags & WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (options.dwFlags & WINHTTP_AUTOPROXY_CONFIG_URL)
    query.config_url = narrow(options.lpszAutoConfigUrl);
  return query;
}

LPWSTR malloc_wide(const std::string& text) {
  const std::u16string wide = utf8_to_wide(text);
  const std::size_t bytes = (wide.size() + 1) * sizeof(char16_t);
  auto* copy = static_cast<LPWSTR>(std::malloc(bytes));
  if (copy)
    std::memcpy(copy, wide.c_str(), bytes);
  return copy;
}

}  // namespace

PROXYSCOUT_EXPORT HINTERNET WinHttpOpen(LPCWSTR user_agent, DWORD access_type, LPCWSTR proxy_name,
                                        LPCWSTR /*proxy_bypass*/, DWORD flags) {
  // Only synchronous sessions: an asynchronous one would call back, which this service never does.
  if (!valid_access_type(access_type, proxy_name) || flags != 0) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  set_last_error(ERROR_SUCCESS);
  return open_session({narrow(user_agent)});
}

PROXYSCOUT_EXPORT BOOL WinHttpCloseHandle(HINTERNET handle) {
  if (!close_session(handle))
    return fail(ERROR_INVALID_HANDLE);
  set_last_error(ERROR_SUCCESS);
  return 1;
}

PROXYSCOUT_EXPORT BOOL WinHttpGetProxyForUrl(HINTERNET session_handle, LPCWSTR url,
                                             WINHTTP_AUTOPROXY_OPTIONS* options,
                                             WINHTTP_PROXY_INFO* proxy_info) {
  // The one real clock: the budget starts on it, and every step reads it.
  const ReadClock clock = machine_now;
  const QueryBudget budget(clock(), QUERY_BUDGET);
  const auto session = find_session(session_handle);
  if (!session)
    return fail(ERROR_INVALID_HANDLE);
  if (!url || !options || !proxy_info || !valid_options(*options))
    return fail(ERROR_INVALID_PARAMETER);
  std::string narrow_url = narrow(url);
  if (!url_host(narrow_url))
    return fail(ERROR_WINHTTP_INVALID_URL);

  const Trace trace = Trace::from_environment(clock);
  const ProxyAnswer answer = [&] {
    SystemSteps system(session->user_agent, options->fAutoLogonIfChallenged != 0, trace, clock);
    return find_proxy_for_url(query_of(std::move(narrow_url), *options), system.steps(), budget,
                              trace);
  }();
  trace.event(TraceStep::QUERY, "ended, every child reaped");
  if (answer.error != ERROR_SUCCESS)
    return fail(answer.error);

  LPWSTR list = nullptr;
  if (!answer.list.empty()) {
    list = malloc_wide(answer.list);
    if (!list)
      return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  proxy_info->dwAccessType = list ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY;
  proxy_info->lpszProxy = list;
  proxy_info->lpszProxyBypass = nullptr;
  set_last_error(ERROR_SUCCESS);
  return 1;
}

// The thread's last error, for callers that ask as they would the platform.
PROXYSCOUT_EXPORT DWORD GetLastError() {
  return last_error();
}
