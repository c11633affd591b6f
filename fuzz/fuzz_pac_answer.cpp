// The PAC answer turned into the service's proxy list, over arbitrary answers: the list is
// entries joined by ";" with no blank in them, each an address the answer named, so the
// tool's own cut to the first entry takes exactly the first.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "proxy/proxy_url.h"
#include "service/query/answer.h"

namespace {

constexpr std::string_view SCHEME_PREFIXES[] = {"https://", "socks://"};

bool is_blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const std::string list = proxy_list_from_pac_answer(answer);
  if (list.empty())
    return 0;

  const std::vector<std::string> entries = split_list(list);
  for (const std::string& entry : entries) {
    FUZZ_CHECK(!entry.empty());
    for (const char c : entry)
      FUZZ_CHECK(!is_blank(c));
    // Either the address as the answer has it, or a scheme and the address.
    bool named = answer.find(entry) != std::string_view::npos;
    for (const std::string_view prefix : SCHEME_PREFIXES) {
      if (!named && entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0)
        named =
            answer.find(std::string_view(entry).substr(prefix.size())) != std::string_view::npos;
    }
    FUZZ_CHECK(named);
  }
  // An entry takes at least a keyword of four letters, a blank and its address.
  FUZZ_CHECK(entries.size() <= size / 6 + 1);

  std::string first = list;
  first_proxy_entry(first);
  FUZZ_CHECK(first == entries.front());
  return 0;
}
