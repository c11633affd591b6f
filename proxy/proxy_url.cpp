#include "proxy/proxy_url.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/proxy_scheme.h"

namespace {

// Lists are short, where memchr's set-up dominates; looking for both separators eight
// bytes at a time, with the classic test for a zero byte in a word, halves the cut's cost.
constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

std::uint64_t zero_bytes(std::uint64_t w) {
  return (w - ONES) & ~w & HIGHS;
}

const char* find_either(const char* p, const char* end, char a, char b) {
  for (; end - p >= 8; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (zero_bytes(w ^ (ONES * static_cast<unsigned char>(a))) |
        zero_bytes(w ^ (ONES * static_cast<unsigned char>(b)))) {
      break;
    }
  }
  for (; p != end; ++p) {
    if (*p == a || *p == b)
      return p;
  }
  return nullptr;
}

}  // namespace

void first_proxy_entry(std::string& list) {
  if (const char* cut = find_either(list.data(), list.data() + list.size(), ';', ' ')) {
    list.resize(static_cast<std::size_t>(cut - list.data()));
  }
}

std::size_t copy_bounded(char* dst, const char* src, std::size_t size) {
  const std::size_t length = std::strlen(src);
  const std::size_t count = length < size ? length : size - 1;
  std::memcpy(dst, src, count);
  dst[count] = '\0';
  return length;
}

namespace {

constexpr std::size_t LONGEST_PREFIX = longest_proxy_scheme();

// The parser knows where each piece ends, so copying it needs no scan for its NUL. Every
// piece is at most 255 bytes.
void copy_piece(char* dst, const char* begin, const char* end) {
  const auto count = static_cast<std::size_t>(end - begin);
  std::memcpy(dst, begin, count);
  dst[count] = '\0';
}

const char* find_in(const char* begin, const char* end, char c) {
  return static_cast<const char*>(std::memchr(begin, c, static_cast<std::size_t>(end - begin)));
}

// The port separator in a host part. A bracketed IPv6 literal keeps its own colons: only
// a ":" behind its "]" counts. A "[" without "]" counts as text.
const char* find_port_colon(const char* begin, const char* end) {
  if (begin != end && begin[0] == '[') {
    if (const char* close = find_in(begin, end, ']'))
      return find_in(close, end, ':');
  }
  return find_in(begin, end, ':');
}

bool is_c_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// What strtol gives in the default locale: leading white space, one sign, the digits up to
// the first other byte, 0 without digits; saturated to the 32-bit range.
std::int32_t port_from_text(const char* text, const char* end) {
  while (text != end && is_c_space(*text))
    ++text;
  bool negative = false;
  if (text != end && (*text == '+' || *text == '-')) {
    negative = *text == '-';
    ++text;
  }
  std::uint64_t magnitude = 0;
  const auto [stop, error] = std::from_chars(text, end, magnitude);
  (void)stop;
  if (error == std::errc::result_out_of_range)
    return negative ? INT32_MIN : INT32_MAX;
  if (negative) {
    return magnitude > std::uint64_t{1} << 31 ? INT32_MIN
                                              : static_cast<std::int32_t>(-std::int64_t(magnitude));
  }
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

}  // namespace

void parse_proxy_url(const char* entry, ProxyUrl& url) {
  // Only the first 255 bytes behind a prefix count, so the length scan stops there.
  const std::size_t entry_length = strnlen(entry, LONGEST_PREFIX + PROXY_TEXT_SIZE - 1);
  const char* rest = entry;
  url.protocol = PROXY_PROTOCOL_NONE;
  for (const ProxyScheme& scheme : PROXY_SCHEMES) {
    const std::size_t length = scheme.prefix.size();
    if (entry_length >= length && std::memcmp(entry, scheme.prefix.data(), length) == 0) {
      url.protocol = scheme.protocol;
      rest = entry + length;
      break;
    }
  }

  // The parts are found by their bounds within the kept bytes of the entry; the entry
  // itself is never written, so it needs no working copy.
  const std::size_t kept = entry_length - static_cast<std::size_t>(rest - entry);
  const char* const end = rest + (kept < PROXY_TEXT_SIZE ? kept : PROXY_TEXT_SIZE - 1);

  const char* host_part = rest;
  if (const char* at = find_in(rest, end, '@')) {
    if (const char* colon = find_in(rest, at, ':')) {
      copy_piece(url.user, rest, colon);
      copy_piece(url.passwd, colon + 1, at);
    } else {
      copy_piece(url.user, rest, at);
      url.passwd[0] = '\0';
    }
    host_part = at + 1;
  } else {
    url.user[0] = '\0';
    url.passwd[0] = '\0';
  }

  const char* host_end = end;
  if (const char* slash = find_in(host_part, end, '/')) {
    copy_piece(url.path, slash + 1, end);
    host_end = slash;
  } else {
    url.path[0] = '\0';
  }

  if (const char* colon = find_port_colon(host_part, host_end)) {
    url.port = port_from_text(colon + 1, host_end);
    host_end = colon;
  } else {
    url.port = url.protocol == PROXY_PROTOCOL_HTTPS ? 443 : 80;
  }
  copy_piece(url.host, host_part, host_end);
}
