#include "service/dhcp/networkd_lease.h"

#include <optional>

#include "service/dhcp/hex_text.h"
#include "service/dhcp/wpad_url.h"

namespace {

constexpr std::string_view WPAD_KEY = "OPTION_252=";

}  // namespace

std::optional<std::string> networkd_lease_wpad_url(std::string_view text) {
  std::optional<std::string> url;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.rfind(WPAD_KEY, 0) != 0)
      continue;
    // A key written twice is a file we do not understand.
    if (url)
      return std::nullopt;
    const std::optional<std::string> value = bytes_from_hex(line.substr(WPAD_KEY.size()));
    if (!value)
      return std::nullopt;
    url = checked_wpad_url(*value);
    if (!url)
      return std::nullopt;
  }
  return url;
}
