#include "service/common/child_message.h"

#include <charconv>
#include <cstddef>

std::string pack_fields(std::initializer_list<std::string_view> fields) {
  std::string out;
  for (const std::string_view field : fields)
    out.append(std::to_string(field.size())).append(":").append(field);
  return out;
}

std::optional<std::string> FieldReader::text() {
  const std::size_t colon = text_.find(':');
  std::size_t length = 0;
  if (colon == std::string_view::npos)
    return std::nullopt;
  const auto [end, error] = std::from_chars(text_.data(), text_.data() + colon, length);
  if (error != std::errc() || end != text_.data() + colon || colon == 0 ||
      length > text_.size() - colon - 1)
    return std::nullopt;
  std::string field(text_.substr(colon + 1, length));
  text_.remove_prefix(colon + 1 + length);
  return field;
}

std::optional<std::int64_t> FieldReader::number() {
  const std::optional<std::string> field = text();
  std::int64_t value = 0;
  if (!field || field->empty())
    return std::nullopt;
  const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), value);
  if (error != std::errc() || end != field->data() + field->size())
    return std::nullopt;
  return value;
}
