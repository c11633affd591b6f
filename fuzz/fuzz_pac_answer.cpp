// The PAC answer turned into the service's proxy list, over arbitrary answers: the list is
// entries joined by ";" with no blank in them, each an address the answer named as it
// wrote it, none once the answer begins with DIRECT, so the tool's own cut to the first
// entry takes exactly the first; the trace notes hold no control byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "proxy/proxy_url.h"
#include "service/query/answer.h"

namespace {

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

// Whether the first entry that holds a word begins with DIRECT.
bool begins_with_direct(std::string_view answer) {
  while (!answer.empty() && (is_blank(answer.front()) || answer.front() == ';'))
    answer.remove_prefix(1);
  if (answer.size() < 6)
    return false;
  std::string word(answer.substr(0, 6));
  for (char& c : word)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return word == "DIRECT" && (answer.size() == 6 || is_blank(answer[6]) || answer[6] == ';');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const PacAnswerReading reading = read_pac_answer(answer);
  for (const std::string& note : reading.notes) {
    FUZZ_CHECK(!note.empty());
    for (const char c : note)
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  }
  const std::string& list = reading.list;
  if (begins_with_direct(answer))
    FUZZ_CHECK(list.empty());
  if (list.empty())
    return 0;

  const std::vector<std::string> entries = split_list(list);
  for (const std::string& entry : entries) {
    FUZZ_CHECK(!entry.empty());
    for (const char c : entry)
      FUZZ_CHECK(!is_blank(c));
    FUZZ_CHECK(answer.find(entry) != std::string_view::npos);
  }
  // An entry takes at least a keyword of four letters, a blank and its address.
  FUZZ_CHECK(entries.size() <= size / 6 + 1);

  std::string first = list;
  first_proxy_entry(first);
  FUZZ_CHECK(first == entries.front());
  return 0;
}
