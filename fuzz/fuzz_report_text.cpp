// What a report line shows of a proxy list from the network, over arbitrary lists: no
// control byte reaches the terminal, and no password that the entry parser would find in
// an entry survives the masking.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "proxy/proxy_url.h"
#include "proxy/report_text.h"

namespace {

std::size_t count_of(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + 1))
    ++n;
  return n;
}

bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The list as the pass has it: text without NUL.
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string list(bytes, strnlen(bytes, size));

  const std::string escaped = escape_controls(list);
  std::size_t controls = 0;
  for (const char c : list)
    controls += is_control(static_cast<unsigned char>(c));
  FUZZ_CHECK(escaped.size() == list.size() + 3 * controls);
  for (const char c : escaped)
    FUZZ_CHECK(!is_control(static_cast<unsigned char>(c)));

  // Entry by entry, as the list is masked: the masked list keeps every separator, so its
  // entries line up with the list's.
  const std::string masked = mask_credentials(list);
  std::size_t begin = 0, masked_begin = 0;
  const auto url = std::make_unique<ProxyUrl>();
  while (begin <= list.size()) {
    const std::size_t end = std::min(list.find_first_of("; ", begin), list.size());
    const std::size_t masked_end =
        std::min(masked.find_first_of("; ", masked_begin), masked.size());
    FUZZ_CHECK((end == list.size()) == (masked_end == masked.size()));
    const std::string entry = list.substr(begin, end - begin);
    const std::string_view shown =
        std::string_view(masked).substr(masked_begin, masked_end - masked_begin);

    parse_proxy_url(entry.c_str(), *url);
    // "***" stands in for the password, so only a password without "*" can be looked for.
    const std::string_view password = url->passwd;
    if (!password.empty() && password.find('*') == std::string_view::npos)
      FUZZ_CHECK(count_of(shown, password) < count_of(entry, password));

    begin = end + 1;
    masked_begin = masked_end + 1;
  }
  return 0;
}
