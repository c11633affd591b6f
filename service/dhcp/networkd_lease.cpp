#include "service/dhcp/networkd_lease.h"

#include <optional>

#include "service/dhcp/wpad_url.h"

namespace {

constexpr std::string_view WPAD_KEY = "OPTION_252=";

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::optional<std::string> bytes_from_hex(std::string_view hex) {
  if (hex.empty() || hex.size() % 2 != 0)
    return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_value(hex[i]);
    const int low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

}  // namespace

std::string networkd_lease_wpad_url(std::string_view text) {
  std::string url;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.rfind(WPAD_KEY, 0) != 0)
      continue;
    // A key written twice is a file we do not understand.
    if (!url.empty())
      return {};
    const std::optional<std::string> value = bytes_from_hex(line.substr(WPAD_KEY.size()));
    if (!value)
      return {};
    url = checked_wpad_url(*value);
    if (url.empty())
      return {};
  }
  return url;
}
