// ASCII rules for protocol text (host names, file keywords, PAC keywords): no locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/common/ascii_chars.h"

std::string ascii_lowercase(std::string_view text);
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

// The next white-space separated word of text, consumed from it; empty at the end.
std::string_view next_word(std::string_view& text);
std::vector<std::string_view> split_words(std::string_view text);
