#include "service/pac/answer.h"

#include <array>

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next white-space separated word of text, consumed from it.
std::string_view next_word(std::string_view& text) {
  std::size_t start = 0;
  while (start < text.size() && is_space(text[start]))
    ++start;
  std::size_t end = start;
  while (end < text.size() && !is_space(text[end]))
    ++end;
  const std::string_view word = text.substr(start, end - start);
  text.remove_prefix(end);
  return word;
}

bool equals_ignoring_case(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (c != upper[i])
      return false;
  }
  return true;
}

struct Keyword {
  std::string_view name;
  std::string_view prefix;
};

constexpr std::array<Keyword, 6> KEYWORDS = {{
    {"PROXY", ""},
    {"HTTP", ""},
    {"HTTPS", "https://"},
    {"SOCKS", "socks://"},
    {"SOCKS4", "socks://"},
    {"SOCKS5", "socks://"},
}};

const Keyword* find_keyword(std::string_view word) {
  for (const Keyword& keyword : KEYWORDS) {
    if (equals_ignoring_case(word, keyword.name))
      return &keyword;
  }
  return nullptr;
}

}  // namespace

std::string proxy_list_from_pac_answer(std::string_view answer) {
  std::string list;
  while (!answer.empty()) {
    const std::size_t semicolon = answer.find(';');
    std::string_view entry = answer.substr(0, semicolon);
    answer.remove_prefix(semicolon == std::string_view::npos ? answer.size() : semicolon + 1);

    const Keyword* keyword = find_keyword(next_word(entry));
    const std::string_view address = next_word(entry);
    if (!keyword || address.empty())
      continue;
    if (!list.empty())
      list += ';';
    list += keyword->prefix;
    list += address;
  }
  return list;
}
