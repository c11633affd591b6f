#include "service/query/answer.h"

#include <array>

#include "service/common/ascii.h"

namespace {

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
    if (ascii_equal_ignoring_case(word, keyword.name))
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
