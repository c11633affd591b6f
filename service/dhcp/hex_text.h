// Option bytes that DHCP clients write as hexadecimal text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "68:74:a", as dhclient (and NetworkManager with it) writes a value that is not plain
// text: one or two digits per byte, colons between; nothing for anything else.
std::optional<std::string> bytes_from_colon_hex(std::string_view text);

// "687474", as systemd-networkd writes an option: two digits per byte.
std::optional<std::string> bytes_from_hex(std::string_view text);
