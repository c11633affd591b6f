// A stand-in service module for process tests of the shipped executable: it answers
// every query at once with the list in FAKE_WINHTTP_PROXY (or a fixed one).
#include <cstdlib>
#include <cstring>

#include "platform/winhttp.h"

namespace {

int session_token;

char16_t* hand_over(const char* ascii) {
  const std::size_t n = std::strlen(ascii);
  auto* text = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
  for (std::size_t i = 0; i <= n; ++i)
    text[i] = static_cast<unsigned char>(ascii[i]);
  return text;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HINTERNET WinHttpOpen(LPCWSTR, DWORD, LPCWSTR, LPCWSTR,
                                                             DWORD) {
  return &session_token;
}

__attribute__((visibility("default"))) BOOL WinHttpCloseHandle(HINTERNET handle) {
  return handle == &session_token;
}

__attribute__((visibility("default"))) BOOL WinHttpGetProxyForUrl(HINTERNET session, LPCWSTR,
                                                                  WINHTTP_AUTOPROXY_OPTIONS*,
                                                                  WINHTTP_PROXY_INFO* info) {
  if (session != &session_token)
    return 0;
  const char* list = std::getenv("FAKE_WINHTTP_PROXY");
  info->dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  info->lpszProxy = hand_over(list ? list : "http://u:secret@fake.lab:3128;b:1");
  info->lpszProxyBypass = nullptr;
  return 1;
}
}
