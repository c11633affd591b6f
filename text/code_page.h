// The converter primitives underneath utf_convert: the kernel's code-page converters on
// Windows, our own elsewhere. Same contract on both: a null output only measures; the
// result is the number of units (bytes) the conversion yields, 0 for empty input.
#pragma once

#include <cstddef>

std::size_t code_page_utf8_to_utf16(const char* in, std::size_t in_len, char16_t* out,
                                    std::size_t out_size);
std::size_t code_page_utf16_to_utf8(const char16_t* in, std::size_t in_len, char* out,
                                    std::size_t out_size);
