// The kernel's own converters, leniently (flags 0), as the platform's text contract asks.
#include <windows.h>

#include <climits>

#include "text/code_page.h"

std::size_t code_page_utf8_to_utf16(const char* in, std::size_t in_len, char16_t* out,
                                    std::size_t out_size) {
  if (in_len == 0 || in_len > INT_MAX || out_size > INT_MAX)
    return 0;
  const int n = MultiByteToWideChar(CP_UTF8, 0, in, static_cast<int>(in_len),
                                    reinterpret_cast<wchar_t*>(out), static_cast<int>(out_size));
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t code_page_utf16_to_utf8(const char16_t* in, std::size_t in_len, char* out,
                                    std::size_t out_size) {
  if (in_len == 0 || in_len > INT_MAX || out_size > INT_MAX)
    return 0;
  const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(in),
                                    static_cast<int>(in_len), out, static_cast<int>(out_size),
                                    nullptr, nullptr);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}
