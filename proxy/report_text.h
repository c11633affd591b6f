// What a report line may show of text that came from the network.
#pragma once

#include <string>
#include <string_view>

// The list with the password of every entry that carries credentials shown as "***".
std::string mask_credentials(std::string_view list);

// Control bytes (0x00-0x1F, 0x7F) as \xNN, so network text cannot drive the terminal.
std::string escape_controls(std::string_view text);
