// What the conversions promise for any input: a well-formed text round-trips exactly,
// anything else converts without failing into well-formed output.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/unicode_form.h"
#include "text/utf_convert.h"

inline void check_narrow(const std::string& narrow) {
  const std::u16string wide = utf8_to_wide(narrow);
  FUZZ_CHECK(well_formed_utf16(wide));
  const std::string back = wide_to_utf8(wide);
  std::size_t above = 0, code_points = 0;
  if (well_formed_utf8(narrow, &above, &code_points)) {
    FUZZ_CHECK(wide.size() == code_points + above);
    FUZZ_CHECK(back == narrow);
  } else {
    FUZZ_CHECK(well_formed_utf8(back));
    FUZZ_CHECK(wide.find(u'\uFFFD') != std::u16string::npos);
  }
}

inline void check_wide(const std::u16string& wide) {
  const std::string narrow = wide_to_utf8(wide);
  FUZZ_CHECK(well_formed_utf8(narrow));
  const std::u16string back = utf8_to_wide(narrow);
  FUZZ_CHECK(well_formed_utf16(back));
  if (well_formed_utf16(wide)) {
    FUZZ_CHECK(back == wide);
  }

  // A platform buffer ends at its first 0 unit; an exactly sized block catches a read past it.
  const std::unique_ptr<char16_t[]> buffer(new char16_t[wide.size() + 1]);
  std::memcpy(buffer.get(), wide.data(), wide.size() * sizeof(char16_t));
  buffer[wide.size()] = u'\0';
  FUZZ_CHECK(wide_from_cstr(buffer.get()) == wide.substr(0, wide.find(u'\0')));
}

// The input's bytes, and its bytes taken as 16-bit units.
inline std::u16string units_of(const std::string& bytes) {
  std::u16string wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(char16_t));
  return wide;
}
