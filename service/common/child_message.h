// The requests that the service hands its children: fields of any bytes, each with its
// length in front, so that no field can end or forge another.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::string pack_fields(std::initializer_list<std::string_view> fields);

// Exactly count fields, or nullopt for any other text.
std::optional<std::vector<std::string>> unpack_fields(std::string_view text, std::size_t count);
