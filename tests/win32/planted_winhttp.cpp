// A stand-in "winhttp.dll" as an attacker would plant it beside the program or in its
// current directory. It answers every query with a list no real service gives.
// Written against the platform's own header, as a planted library would be: our
// declarations and <windows.h> never meet in one file.
#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

struct ProxyInfo {
  DWORD dwAccessType;
  LPWSTR lpszProxy;
  LPWSTR lpszProxyBypass;
};

int session_token;

LPWSTR hand_over(const wchar_t* text) {
  const SIZE_T bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED, bytes));
  if (copy)
    std::memcpy(copy, text, bytes);
  return copy;
}

}  // namespace

extern "C" {

__declspec(dllexport) void* WINAPI WinHttpOpen(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD) {
  return &session_token;
}

__declspec(dllexport) BOOL WINAPI WinHttpCloseHandle(void*) {
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI WinHttpGetProxyForUrl(void*, LPCWSTR, void*, ProxyInfo* info) {
  info->dwAccessType = 3;
  info->lpszProxy = hand_over(L"planted:666");
  info->lpszProxyBypass = nullptr;
  return TRUE;
}

}  // extern "C"
