// The WPAD option (252) that DHCP hands out.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "service/dhcp/lease_files.h"

// http:// and https:// URLs from DHCPINFORM replies on each up, non-loopback IPv4
// interface (where the client port can be bound), else from the DHCP clients' lease
// files. Returns by deadline.
std::vector<std::string> dhcp_wpad_urls(std::chrono::steady_clock::time_point deadline);

// The same with the lease files looked for in the given directories.
std::vector<std::string> dhcp_wpad_urls(std::chrono::steady_clock::time_point deadline,
                                        const std::vector<LeaseDirectory>& lease_directories);
