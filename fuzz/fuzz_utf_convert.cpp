// The conversions over arbitrary bytes and arbitrary 16-bit units.
#include <cstdint>
#include <string>

#include "fuzz/utf_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string narrow(reinterpret_cast<const char*>(data), size);
  check_narrow(narrow);
  check_wide(units_of(narrow));
  return 0;
}
