// Numeric addresses: whether a host is one, which no name server is asked for, and how a
// URL or a pin writes one.
#pragma once

#include <arpa/inet.h>

#include <string>
#include <string_view>

// A dotted IPv4 or a plain (unbracketed) IPv6 address.
inline bool is_address_literal(const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// As a URL's authority or libcurl's pin writes an address: an IPv6 one (any with a colon)
// in brackets.
inline std::string bracketed(std::string_view address) {
  // Built by appending: GCC 12 takes "literal" + std::string for an overlapping copy.
  std::string out;
  const bool v6 = address.find(':') != std::string_view::npos;
  if (v6)
    out += '[';
  out += address;
  if (v6)
    out += ']';
  return out;
}
