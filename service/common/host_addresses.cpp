#include "service/common/host_addresses.h"

#include <netdb.h>
#include <netinet/in.h>
#include <nss.h>
#include <resolv.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// 0.0.0.0 or ::, which would reach this machine's own servers.
bool unspecified(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr == INADDR_ANY;
  if (address->sa_family == AF_INET6)
    return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return false;
}

AddressList addresses_of(const std::string& host, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = flags;
  // One entry per address instead of one per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
    return {};
  AddressList out;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (unspecified(a->ai_addr))
      continue;
    char text[NI_MAXHOST];
    if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
      continue;
    // A scoped link-local address ("fe80::1%eth0") is of no use beyond its own link.
    if (std::strchr(text, '%'))
      continue;
    out.items.emplace_back(text);
  }
  freeaddrinfo(found);
  return out;
}

}  // namespace

AddressList host_addresses(const std::string& host) {
  return addresses_of(host, 0);
}

AddressList literal_addresses(const std::string& host) {
  return addresses_of(host, AI_NUMERICHOST);
}

bool look_up_in_hosts_file_and_dns_only() {
  // Fixes this process's hosts line whatever nsswitch.conf says, and keeps nscd out of it.
  return __nss_configure_lookup("hosts", "files dns") == 0;
}

void look_up_as(NameForm form) {
  // getaddrinfo takes its options from _res once res_init has filled it in, and keeps
  // them when resolv.conf changes later. What resolv.conf asks for is read once, so a
  // relative name after an absolute one gets the search list back.
  static const bool read = res_init() == 0;
  static const unsigned long searching =
      read ? _res.options & static_cast<unsigned long>(RES_DNSRCH | RES_DEFNAMES) : 0;
  if (!read)
    return;
  if (form == NameForm::ABSOLUTE)
    _res.options &= ~static_cast<unsigned long>(RES_DNSRCH | RES_DEFNAMES);
  else
    _res.options |= searching;
}
