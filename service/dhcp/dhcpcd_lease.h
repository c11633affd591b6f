// Option 252 as dhcpcd records it: its lease file is the server's reply as it came.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The WPAD URL of the DHCP message in bytes, or none when it is not a well-formed reply
// (an ACK, or BOOTP's untyped one) or carries no valid option 252.
std::optional<std::string> dhcpcd_lease_wpad_url(std::string_view bytes);
