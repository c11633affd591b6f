// WPAD candidates from the machine's DNS domain.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// http://wpad.<d>/wpad.dat for the DNS domain and each parent down to the registrable
// domain, most specific first; never under a public suffix, never a single label.
std::vector<std::string> dns_wpad_urls();

// The same for a given host name and hosts and resolver files.
std::vector<std::string> dns_wpad_urls(std::string_view hostname, const std::string& hosts_path,
                                       const std::string& resolv_conf_path);
