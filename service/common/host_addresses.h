// Name lookup through the system resolver, as the PAC fetch pins it for libcurl and as a
// script's dnsResolve() answers.
#pragma once

#include <string>

#include "service/common/address_list.h"

// Every numeric address of host in the resolver's order, scoped link-local and unspecified
// addresses (0.0.0.0, ::, what a blocklist's sinkhole answers) left out; empty when the
// name does not resolve.
AddressList host_addresses(const std::string& host);

// From now on this process asks for a name as it is, never with a search-list domain
// behind it; the hosts file and the rest of the name service switch still apply.
void look_up_without_search_list();
