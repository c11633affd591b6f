#include "tests/fake_kernel.h"

#include <cstdlib>
#include <cstring>

#include "platform/winhttp.h"
#include "text/utf_convert.h"

namespace {

FakeService service;
int library_token;
int session_token;

std::string narrow(const char16_t* text) {
  return text ? wide_to_utf8(text) : "null";
}

char16_t* hand_over(const std::u16string& text) {
  auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  service.live_strings.insert(copy);
  return copy;
}

HINTERNET PROXYSCOUT_WINAPI fake_open(LPCWSTR agent, DWORD access, LPCWSTR name, LPCWSTR bypass,
                                      DWORD flags) {
  service.calls.push_back("WinHttpOpen " + narrow(agent) + " " + std::to_string(access) + " " +
                          narrow(name) + " " + narrow(bypass) + " " + std::to_string(flags));
  return service.null_session ? nullptr : &session_token;
}

BOOL PROXYSCOUT_WINAPI fake_close(HINTERNET handle) {
  service.calls.push_back(handle == &session_token ? "WinHttpCloseHandle session"
                                                   : "WinHttpCloseHandle other");
  return 1;
}

BOOL PROXYSCOUT_WINAPI fake_get_proxy(HINTERNET session, LPCWSTR url,
                                      WINHTTP_AUTOPROXY_OPTIONS* options,
                                      WINHTTP_PROXY_INFO* info) {
  const bool zeroed = info->dwAccessType == 0 && !info->lpszProxy && !info->lpszProxyBypass;
  service.calls.push_back(std::string("WinHttpGetProxyForUrl ") + (session ? "session " : "null ") +
                          narrow(url) + " flags=" + std::to_string(options->dwFlags) +
                          " detect=" + std::to_string(options->dwAutoDetectFlags) +
                          " config=" + narrow(options->lpszAutoConfigUrl) +
                          (options->lpvReserved ? " reserved" : "") +
                          " dw=" + std::to_string(options->dwReserved) +
                          " logon=" + std::to_string(options->fAutoLogonIfChallenged) +
                          (zeroed ? " zeroed" : " dirty"));
  if (!session || !service.query_succeeds)
    return 0;
  info->dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  if (service.proxy)
    info->lpszProxy = hand_over(*service.proxy);
  if (service.bypass)
    info->lpszProxyBypass = hand_over(*service.bypass);
  return 1;
}

ModuleHandle fake_load(const char* name) {
  service.calls.push_back(std::string("LoadLibraryA ") + name);
  return service.library_present ? &library_token : nullptr;
}

ProcAddress fake_get_proc(ModuleHandle module, const char* name) {
  service.calls.push_back(std::string("GetProcAddress ") + name +
                          (module == &library_token ? "" : " wrong-module"));
  if (service.missing_entry_points.count(name))
    return nullptr;
  const std::string n = name;
  if (n == "WinHttpOpen")
    return reinterpret_cast<ProcAddress>(fake_open);
  if (n == "WinHttpCloseHandle")
    return reinterpret_cast<ProcAddress>(fake_close);
  if (n == "WinHttpGetProxyForUrl")
    return reinterpret_cast<ProcAddress>(fake_get_proxy);
  return nullptr;
}

int fake_free_library(ModuleHandle module) {
  service.calls.push_back(module == &library_token ? "FreeLibrary" : "FreeLibrary wrong-module");
  return 1;
}

void* fake_global_free(void* memory) {
  if (service.live_strings.erase(memory) == 0) {
    service.calls.push_back("GlobalFree unknown-or-twice");
    return memory;
  }
  service.calls.push_back("GlobalFree " + narrow(static_cast<const char16_t*>(memory)));
  std::free(memory);
  return nullptr;
}

}  // namespace

FakeService& fake_service() {
  return service;
}

FakeService& reset_fake_service() {
  for (void* p : service.live_strings)
    std::free(p);
  service = FakeService{};
  return service;
}

const KernelApi FAKE_KERNEL = {fake_load, fake_get_proc, fake_free_library, fake_global_free};
