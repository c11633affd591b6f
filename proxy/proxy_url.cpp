#include "proxy/proxy_url.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

void first_proxy_entry(std::string& list) {
  const std::size_t semicolon = list.find(';');
  if (semicolon != std::string::npos)
    list.erase(semicolon);
  const std::size_t blank = list.find(' ');
  if (blank != std::string::npos)
    list.erase(blank);
}

std::size_t copy_bounded(char* dst, const char* src, std::size_t size) {
  const std::size_t length = std::strlen(src);
  const std::size_t count = length < size ? length : size - 1;
  std::memcpy(dst, src, count);
  dst[count] = '\0';
  return length;
}

namespace {

struct Prefix {
  const char* text;
  std::size_t length;
  ProxyProtocol protocol;
};

constexpr Prefix PREFIXES[] = {
    {"http://", 7, PROXY_PROTOCOL_HTTP},
    {"https://", 8, PROXY_PROTOCOL_HTTPS},
    {"socks://", 8, PROXY_PROTOCOL_SOCKS},
};

// The first byte of the port separator in a host part. A bracketed IPv6 literal keeps
// its own colons: only a ":" behind its "]" counts. A "[" without "]" counts as text.
char* find_port_colon(char* host_part) {
  if (host_part[0] == '[') {
    if (char* close = std::strchr(host_part, ']'))
      return std::strchr(close, ':');
  }
  return std::strchr(host_part, ':');
}

// Standard decimal conversion, saturated to the 32-bit range.
std::int32_t port_from_text(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace

void parse_proxy_url(const char* entry, ProxyUrl& url) {
  const char* rest = entry;
  url.protocol = PROXY_PROTOCOL_NONE;
  for (const Prefix& prefix : PREFIXES) {
    if (std::strncmp(entry, prefix.text, prefix.length) == 0) {
      url.protocol = prefix.protocol;
      rest = entry + prefix.length;
      break;
    }
  }

  char work[PROXY_TEXT_SIZE];
  copy_bounded(work, rest, sizeof work);
  url.user[0] = '\0';
  url.passwd[0] = '\0';

  char* host_part = work;
  if (char* at = std::strchr(work, '@')) {
    *at = '\0';
    host_part = at + 1;
    if (char* colon = std::strchr(work, ':')) {
      *colon = '\0';
      copy_bounded(url.passwd, colon + 1, sizeof url.passwd);
    }
    copy_bounded(url.user, work, sizeof url.user);
  }

  if (char* slash = std::strchr(host_part, '/')) {
    *slash = '\0';
    copy_bounded(url.path, slash + 1, sizeof url.path);
  } else {
    url.path[0] = '\0';
  }

  if (char* colon = find_port_colon(host_part)) {
    *colon = '\0';
    url.port = port_from_text(colon + 1);
  } else {
    url.port = url.protocol == PROXY_PROTOCOL_HTTPS ? 443 : 80;
  }
  copy_bounded(url.host, host_part, sizeof url.host);
}
