#include "service/common/host_addresses.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

std::string host_addresses(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One entry per address instead of one per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
    return {};
  std::string out;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
      continue;
    // A scoped link-local address ("fe80::1%eth0") is no form CURLOPT_RESOLVE takes.
    if (std::strchr(text, '%'))
      continue;
    const bool v6 = a->ai_family == AF_INET6;
    if (!out.empty())
      out += ',';
    // Appended piece by piece: GCC 12 at -O3 warns of an overlap in "[" + std::string.
    if (v6)
      out += '[';
    out += text;
    if (v6)
      out += ']';
  }
  freeaddrinfo(found);
  return out;
}
