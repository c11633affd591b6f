// Our declarations of the part of the platform HTTP service (WinHTTP) that a discovery
// pass uses: its values, its two structures and its three entry points. Text is UTF-16
// in 16-bit units on every target.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define PROXYSCOUT_WINAPI __stdcall
#else
#define PROXYSCOUT_WINAPI
#endif

using BOOL = int;
using DWORD = std::uint32_t;
using LPVOID = void*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using HINTERNET = void*;

constexpr DWORD WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;
constexpr DWORD WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
constexpr DWORD WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;
constexpr LPCWSTR WINHTTP_NO_PROXY_NAME = nullptr;
constexpr LPCWSTR WINHTTP_NO_PROXY_BYPASS = nullptr;

constexpr DWORD WINHTTP_AUTOPROXY_AUTO_DETECT = 0x00000001;
constexpr DWORD WINHTTP_AUTOPROXY_CONFIG_URL = 0x00000002;
constexpr DWORD WINHTTP_AUTO_DETECT_TYPE_DHCP = 0x00000001;
constexpr DWORD WINHTTP_AUTO_DETECT_TYPE_DNS_A = 0x00000002;

struct WINHTTP_AUTOPROXY_OPTIONS {
  DWORD dwFlags;
  DWORD dwAutoDetectFlags;
  LPCWSTR lpszAutoConfigUrl;
  LPVOID lpvReserved;
  DWORD dwReserved;
  BOOL fAutoLogonIfChallenged;
};

struct WINHTTP_PROXY_INFO {
  DWORD dwAccessType;
  LPWSTR lpszProxy;
  LPWSTR lpszProxyBypass;
};

using WinHttpOpenFn = HINTERNET(PROXYSCOUT_WINAPI*)(LPCWSTR user_agent, DWORD access_type,
                                                    LPCWSTR proxy_name, LPCWSTR proxy_bypass,
                                                    DWORD flags);
using WinHttpCloseHandleFn = BOOL(PROXYSCOUT_WINAPI*)(HINTERNET handle);
using WinHttpGetProxyForUrlFn = BOOL(PROXYSCOUT_WINAPI*)(HINTERNET session, LPCWSTR url,
                                                         WINHTTP_AUTOPROXY_OPTIONS* options,
                                                         WINHTTP_PROXY_INFO* proxy_info);
