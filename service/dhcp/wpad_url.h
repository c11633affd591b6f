// The checks a WPAD URL from DHCP passes before the service fetches it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The URL in an option 252 value (trailing NULs, line ends, spaces and tabs dropped), or
// none unless it is an http:// or https:// URL with a host and nothing but printable ASCII.
std::optional<std::string> checked_wpad_url(std::string_view option_value);
