// Option 252 as systemd-networkd records it in /run/systemd/netif/leases/<ifindex>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The WPAD URL of a lease file's "OPTION_252=<hex>" line, or none when it has none or no
// valid one.
std::optional<std::string> networkd_lease_wpad_url(std::string_view text);
