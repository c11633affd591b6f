// What a report line may show of text that came from the network.
#pragma once

#include <string>
#include <string_view>

// The list with the password of every entry that carries credentials shown as "***".
std::string mask_credentials(std::string_view list);

// So that network text can neither drive the terminal nor reorder what is read: C0
// controls, DEL and every byte outside well-formed UTF-8 as \xNN, C1 controls and the
// bidirectional-formatting characters as \uNNNN (lower-case hex); the rest as it is.
std::string escape_controls(std::string_view text);
