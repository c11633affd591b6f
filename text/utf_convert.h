// Conversions between UTF-8 narrow strings and UTF-16 wide strings.
#pragma once

#include <string>

// Both directions take explicit lengths: a 0 byte or unit is content, not an end.
// Ill-formed input never fails; it converts to U+FFFD.
std::u16string utf8_to_wide(const std::string& narrow);
std::string wide_to_utf8(const std::u16string& wide);

// The units of a NUL-terminated UTF-16 buffer before its first 0 unit.
std::u16string wide_from_cstr(const char16_t* buffer);
