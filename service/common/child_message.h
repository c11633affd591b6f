// The messages that the service hands its children: fields of any bytes, each with its
// length in front, so that no field can end or forge another. Each message is a struct
// with its encoding beside it; these are the pieces they are written and read with.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

std::string pack_fields(std::initializer_list<std::string_view> fields);

// The fields of a packed text, one after another.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}

  // The next field; nullopt at the end or where the text was not packed.
  std::optional<std::string> text();
  // The next field as a decimal number; nullopt for anything else.
  std::optional<std::int64_t> number();
  // Whether every field has been read.
  bool at_end() const { return text_.empty(); }

 private:
  std::string_view text_;
};
