#include "service/dhcp/hex_text.h"

#include "service/common/ascii.h"

std::optional<std::string> bytes_from_colon_hex(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    int value = 0;
    int digits = 0;
    while (at < text.size() && text[at] != ':') {
      const int v = hex_digit_value(text[at++]);
      if (v < 0 || ++digits > 2)
        return std::nullopt;
      value = value * 16 + v;
    }
    if (digits == 0)
      return std::nullopt;
    out.push_back(static_cast<char>(value));
    if (at < text.size() && ++at == text.size())
      return std::nullopt;  // trailing ':'
  }
  if (out.empty())
    return std::nullopt;
  return out;
}

std::optional<std::string> bytes_from_hex(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0)
    return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit_value(text[i]);
    const int low = hex_digit_value(text[i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}
