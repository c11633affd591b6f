// ASCII rules for protocol text (host names, file keywords, PAC keywords): no locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// 0-15 for a hexadecimal digit of either case, -1 for anything else.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string ascii_lowercase(std::string_view text);
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

// The next white-space separated word of text, consumed from it; empty at the end.
std::string_view next_word(std::string_view& text);
std::vector<std::string_view> split_words(std::string_view text);
