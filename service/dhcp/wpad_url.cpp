#include "service/dhcp/wpad_url.h"

#include <cstddef>

#include "service/common/ascii_chars.h"

namespace {

// Longer values come from nothing a DHCP server would hand out on purpose.
constexpr std::size_t MAX_URL_LENGTH = 2048;

bool is_trailing_filler(char c) {
  return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

}  // namespace

std::optional<std::string> checked_wpad_url(std::string_view option_value) {
  // Servers configured with a line end, and clients that store one, leave it in the value.
  while (!option_value.empty() && is_trailing_filler(option_value.back()))
    option_value.remove_suffix(1);
  if (option_value.size() > MAX_URL_LENGTH)
    return std::nullopt;
  for (const char c : option_value) {
    if (c <= ' ' || c > '~')
      return std::nullopt;
  }
  std::size_t host_start = 0;
  if (ascii_starts_with_ignoring_case(option_value, "http://")) {
    host_start = 7;
  } else if (ascii_starts_with_ignoring_case(option_value, "https://")) {
    host_start = 8;
  } else {
    return std::nullopt;
  }
  if (host_start == option_value.size() || option_value[host_start] == '/')
    return std::nullopt;
  return std::string(option_value);
}
