#include "proxy/discovery.h"

#include <string>

#include "platform/winhttp.h"
#include "text/report_text.h"
#include "text/utf_convert.h"

AutoProxySetting auto_proxy = {PROXY_PROTOCOL_NONE, "", 0};

namespace {

// The service's entry points, resolved anew by every pass.
struct HttpServiceApi {
  WinHttpOpenFn WinHttpOpen;
  WinHttpCloseHandleFn WinHttpCloseHandle;
  WinHttpGetProxyForUrlFn WinHttpGetProxyForUrl;
};

constexpr const char* PROBE_URL = "http://www.example.com/";
constexpr const char16_t* USER_AGENT = u"KAVRIN client";

bool resolve_service(const KernelApi& kernel, ModuleHandle library, HttpServiceApi& api) {
  api.WinHttpOpen = reinterpret_cast<WinHttpOpenFn>(kernel.GetProcAddress(library, "WinHttpOpen"));
  if (!api.WinHttpOpen)
    return false;
  api.WinHttpCloseHandle =
      reinterpret_cast<WinHttpCloseHandleFn>(kernel.GetProcAddress(library, "WinHttpCloseHandle"));
  if (!api.WinHttpCloseHandle)
    return false;
  api.WinHttpGetProxyForUrl = reinterpret_cast<WinHttpGetProxyForUrlFn>(
      kernel.GetProcAddress(library, "WinHttpGetProxyForUrl"));
  return api.WinHttpGetProxyForUrl != nullptr;
}

// Reports the list the service named and publishes its first entry.
void publish_list(LPCWSTR proxy, std::FILE* out) {
  std::string list = wide_to_utf8(wide_from_cstr(proxy));
  std::fprintf(out, "[proxy] proxy list '%s'\n", escape_controls(mask_credentials(list)).c_str());
  if (list.empty())
    return;
  first_proxy_entry(list);
  ProxyUrl url;
  parse_proxy_url(list.c_str(), url);
  auto_proxy.protocol = url.protocol;
  copy_bounded(auto_proxy.host, url.host, sizeof auto_proxy.host);
  auto_proxy.port = url.port;
  std::fprintf(out, "[proxy] automatic proxy detected %s:%d\n", escape_controls(url.host).c_str(),
               static_cast<int>(url.port));
}

void query_service(const KernelApi& kernel, std::FILE* out) {
  ModuleHandle library = kernel.LoadLibraryA("winhttp.dll");
  if (!library)
    return;
  HttpServiceApi api;
  if (!resolve_service(kernel, library, api)) {
    kernel.FreeLibrary(library);
    return;
  }

  WINHTTP_AUTOPROXY_OPTIONS options = {};
  options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
  options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  options.lpszAutoConfigUrl = nullptr;
  options.lpvReserved = nullptr;
  options.dwReserved = 0;
  options.fAutoLogonIfChallenged = 1;
  WINHTTP_PROXY_INFO info = {0, nullptr, nullptr};
  const std::u16string probe_url = utf8_to_wide(PROBE_URL);

  HINTERNET session = api.WinHttpOpen(USER_AGENT, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (api.WinHttpGetProxyForUrl(session, probe_url.c_str(), &options, &info)) {
    std::fprintf(out, "[proxy] successfully executed proxy check\n");
    if (info.lpszProxy) {
      publish_list(info.lpszProxy, out);
      kernel.GlobalFree(info.lpszProxy);
    }
    if (info.lpszProxyBypass)
      kernel.GlobalFree(info.lpszProxyBypass);
  } else {
    auto_proxy = {PROXY_PROTOCOL_NONE, "", 0};
    std::fprintf(out, "[proxy] no automatic proxy detected\n");
  }
  if (session)
    api.WinHttpCloseHandle(session);
  kernel.FreeLibrary(library);
  std::fprintf(out, "[proxy] automatic proxy check finished\n");
}

}  // namespace

void run_discovery_pass(const KernelApi& kernel, std::FILE* out) {
  std::fprintf(out, "[proxy] automatic proxy check in progress\n");
  query_service(kernel, out);
  // A pipe or file is block-buffered: without this the lines of a pass would wait in
  // the buffer for the next pass, or be lost when the process is stopped.
  std::fflush(out);
}

void detect_auto_proxy() {
  run_discovery_pass(platform_kernel(), stdout);
}
