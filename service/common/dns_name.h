// Whether a host that is not an address can be asked of a name server at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Why host is no DNS name (an empty label, a label over 63 bytes, over 253 bytes, a byte
// other than a letter, digit, '-' or '_'), none when it is one. One final dot is allowed.
std::optional<std::string> dns_name_fault(std::string_view host);
