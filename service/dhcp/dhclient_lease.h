// Option 252 as dhclient records it in its lease files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The WPAD URL of the last complete "lease { ... }" block in a dhclient lease file (dhclient
// appends, so the last is the newest), or none when that block has none or no valid one.
// Takes "option wpad", "option wpad-url", "option option-252" and "option unknown-252",
// quoted (with dhclient's escapes) or as colon-separated hex bytes.
std::optional<std::string> dhclient_lease_wpad_url(std::string_view text);
