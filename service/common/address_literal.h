// Whether a host is a numeric address, which no name server is asked for.
#pragma once

#include <arpa/inet.h>

#include <string>

// A dotted IPv4 or a plain (unbracketed) IPv6 address.
inline bool is_address_literal(const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}
