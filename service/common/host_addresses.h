// Name lookup through the system resolver, as the PAC fetch pins it for libcurl.
#pragma once

#include <string>

// "192.0.2.1,[2001:db8::1]": every address of host, in the resolver's order; empty when
// the name does not resolve.
std::string host_addresses(const std::string& host);
