// A script's bytes as the text the engine runs.
#pragma once

#include <string>
#include <string_view>

// UTF-8 without a leading byte-order mark. A script that is not well-formed UTF-8 as a
// whole is read as Latin-1, as browsers fall back, each byte one character.
std::string pac_script_text(std::string_view bytes);
