#include "service/common/child_message.h"

#include <charconv>

std::string pack_fields(std::initializer_list<std::string_view> fields) {
  std::string out;
  for (const std::string_view field : fields)
    out.append(std::to_string(field.size())).append(":").append(field);
  return out;
}

std::optional<std::vector<std::string>> unpack_fields(std::string_view text, std::size_t count) {
  std::vector<std::string> fields;
  while (!text.empty()) {
    const std::size_t colon = text.find(':');
    std::size_t length = 0;
    if (colon == std::string_view::npos)
      return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + colon, length);
    if (error != std::errc() || end != text.data() + colon || colon == 0 ||
        length > text.size() - colon - 1)
      return std::nullopt;
    fields.emplace_back(text.substr(colon + 1, length));
    text.remove_prefix(colon + 1 + length);
  }
  if (fields.size() != count)
    return std::nullopt;
  return fields;
}
