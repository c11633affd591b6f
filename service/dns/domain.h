// The machine's DNS domain, found without asking DNS (a hostile server may never answer).
#pragma once

#include <string>
#include <string_view>

// The canonical name hosts(5) gives for hostname (matched case-insensitively against every
// name of a line; the first matching line counts), or empty.
std::string hosts_canonical_name(std::string_view hosts_text, std::string_view hostname);

// The last "domain" or "search" line's domain (search: its first entry), or empty.
std::string resolv_conf_domain(std::string_view resolv_conf_text);

// The domain part of hostname if it holds a dot, else of its canonical name in the hosts
// file, else the resolver's domain. Empty when there is none.
std::string machine_dns_domain(std::string_view hostname, const std::string& hosts_path,
                               const std::string& resolv_conf_path);
