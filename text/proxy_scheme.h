// The scheme prefixes a proxy entry may start with, and the protocol each names: one list
// for the parser that reads them and for the masking that must find the credentials
// exactly where the parser does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

using ProxyProtocol = std::int32_t;
constexpr ProxyProtocol PROXY_PROTOCOL_NONE = 0;
constexpr ProxyProtocol PROXY_PROTOCOL_HTTP = 1;
constexpr ProxyProtocol PROXY_PROTOCOL_HTTPS = 2;
constexpr ProxyProtocol PROXY_PROTOCOL_SOCKS = 3;

struct ProxyScheme {
  std::string_view prefix;
  ProxyProtocol protocol;
};

inline constexpr ProxyScheme PROXY_SCHEMES[] = {
    {"http://", PROXY_PROTOCOL_HTTP},
    {"https://", PROXY_PROTOCOL_HTTPS},
    {"socks://", PROXY_PROTOCOL_SOCKS},
};

constexpr std::size_t longest_proxy_scheme() {
  std::size_t longest = 0;
  for (const ProxyScheme& scheme : PROXY_SCHEMES)
    longest = scheme.prefix.size() > longest ? scheme.prefix.size() : longest;
  return longest;
}
