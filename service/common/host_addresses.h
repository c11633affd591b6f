// Name lookup through the system resolver, as the PAC fetch pins it for libcurl and as a
// script's dnsResolve() answers.
#pragma once

#include <string>
#include <vector>

// Every numeric address of host in the resolver's order ("192.0.2.1", "2001:db8::1"),
// scoped link-local addresses left out; empty when the name does not resolve.
std::vector<std::string> host_address_list(const std::string& host);

// The same as CURLOPT_RESOLVE takes them: "192.0.2.1,[2001:db8::1]".
std::string host_addresses(const std::string& host);
