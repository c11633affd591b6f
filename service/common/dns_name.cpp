#include "service/common/dns_name.h"

#include <cstdio>

namespace {

constexpr std::size_t NAME_MAX_BYTES = 253;
constexpr std::size_t LABEL_MAX_BYTES = 63;

// What a host name's label is made of; '_' too, since names of that form are found in
// real zones (service names, some Windows machines).
bool label_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string byte_text(char c) {
  char text[8];
  const auto byte = static_cast<unsigned char>(c);
  if (byte > 0x20 && byte < 0x7f)
    std::snprintf(text, sizeof text, "'%c'", c);
  else
    std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

}  // namespace

std::optional<std::string> dns_name_fault(std::string_view host) {
  if (host.ends_with('.'))
    host.remove_suffix(1);
  if (host.size() > NAME_MAX_BYTES)
    return "over " + std::to_string(NAME_MAX_BYTES) + " bytes";
  std::size_t label = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      if (label == 0)
        return std::string("an empty label");
      if (label > LABEL_MAX_BYTES)
        return "a label over " + std::to_string(LABEL_MAX_BYTES) + " bytes";
      label = 0;
      continue;
    }
    if (!label_byte(host[i]))
      return "holds " + byte_text(host[i]);
    ++label;
  }
  return std::nullopt;
}
