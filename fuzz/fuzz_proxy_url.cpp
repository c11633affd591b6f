// first_proxy_entry and parse_proxy_url over arbitrary text. The record sits in a heap
// block of exactly its size and the entry in one of exactly its length plus NUL, so
// AddressSanitizer sees any byte written outside the record or read past the NUL.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "proxy/proxy_url.h"

namespace {

bool field_terminated(const char (&field)[PROXY_TEXT_SIZE]) {
  return std::memchr(field, '\0', PROXY_TEXT_SIZE) != nullptr;
}

void check_parse(const std::string& text) {
  const std::unique_ptr<char[]> entry(new char[text.size() + 1]);
  std::memcpy(entry.get(), text.c_str(), text.size() + 1);
  const auto url = std::make_unique<ProxyUrl>();
  // Stale bytes in every field: a field the parser forgets to end shows up.
  std::memset(url.get(), 0xA5, sizeof(ProxyUrl));

  parse_proxy_url(entry.get(), *url);

  FUZZ_CHECK(std::memcmp(entry.get(), text.c_str(), text.size() + 1) == 0);
  FUZZ_CHECK(field_terminated(url->user));
  FUZZ_CHECK(field_terminated(url->passwd));
  FUZZ_CHECK(field_terminated(url->host));
  FUZZ_CHECK(field_terminated(url->path));
  FUZZ_CHECK(url->protocol >= PROXY_PROTOCOL_NONE && url->protocol <= PROXY_PROTOCOL_SOCKS);

  // Every part is a piece of the entry, and together they are no longer than what the
  // parser keeps of it.
  const char* parts[] = {url->user, url->passwd, url->host, url->path};
  std::size_t total = 0;
  for (const char* part : parts) {
    FUZZ_CHECK(std::strstr(text.c_str(), part) != nullptr);
    total += std::strlen(part);
  }
  FUZZ_CHECK(total <= PROXY_TEXT_SIZE - 1);
  if (std::strchr(text.c_str(), ':') == nullptr) {
    FUZZ_CHECK(url->port == (url->protocol == PROXY_PROTOCOL_HTTPS ? 443 : 80));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What reaches the parser is NUL-terminated text: the bytes before the first NUL.
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string text(bytes, strnlen(bytes, size));
  check_parse(text);

  std::string list = text;
  first_proxy_entry(list);
  FUZZ_CHECK(text.compare(0, list.size(), list) == 0);
  FUZZ_CHECK(list.find_first_of("; ") == std::string::npos);
  FUZZ_CHECK(list.size() == text.size() || text[list.size()] == ';' || text[list.size()] == ' ');
  check_parse(list);
  return 0;
}
