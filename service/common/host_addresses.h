// Name lookup through the system resolver, as the PAC fetch pins it for libcurl and as a
// script's dnsResolve() answers.
#pragma once

#include <string>

#include "service/common/address_list.h"
#include "service/common/name_form.h"

// Every numeric address of host in the resolver's order, scoped link-local and unspecified
// addresses (0.0.0.0, ::, what a blocklist's sinkhole answers) left out; empty when the
// name does not resolve.
AddressList host_addresses(const std::string& host);

// The same for a numeric address, which asks nothing of any name service; empty for a
// name.
AddressList literal_addresses(const std::string& host);

// From now on this process looks hosts up in the hosts file and by unicast DNS only,
// whatever nsswitch.conf names (mDNS, LLMNR, WINS, nss-resolve: services any host on the
// link may answer uninvited). False when the C library refuses.
bool look_up_in_hosts_file_and_dns_only();

// From now on this process asks for a name of form: an absolute name as it is, never with
// a search-list domain behind it, and any other as resolv.conf has it. The hosts file and
// the rest of the name service switch apply to both.
void look_up_as(NameForm form);
