// The conversions over arbitrary bytes and arbitrary 16-bit units: a well-formed text
// round-trips exactly, anything else converts without failing into well-formed output.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/unicode_form.h"
#include "text/utf_convert.h"

namespace {

// Results beyond the converter's stack scratch area (16 KiB) are built on the heap. These
// sizes give more than that whatever the text holds (at most 3 bytes per UTF-16 unit).
constexpr std::size_t LARGE_NARROW_BYTES = 24 * 1024 + 3;
constexpr std::size_t LARGE_WIDE_UNITS = 16 * 1024 + 1;
constexpr std::uint8_t LARGE_TEXT_MARK = 0xFE;

void check_narrow(const std::string& narrow) {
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

void check_wide(const std::u16string& wide) {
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

template <typename Text>
Text repeated_to(const Text& text, std::size_t units) {
  Text out = text;
  while (out.size() < units)
    out += out;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string narrow(reinterpret_cast<const char*>(data), size);
  check_narrow(narrow);

  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));
  check_wide(wide);

  // Large texts take the converter's other path; the same properties hold there. Kept to
  // a few inputs, as they cost a thousand times more.
  if (size > 1 && data[0] == LARGE_TEXT_MARK && data[1] == LARGE_TEXT_MARK) {
    check_narrow(repeated_to(narrow, LARGE_NARROW_BYTES));
    if (!wide.empty())
      check_wide(repeated_to(wide, LARGE_WIDE_UNITS));
  }
  return 0;
}
