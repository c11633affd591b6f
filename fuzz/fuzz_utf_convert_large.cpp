// The conversions over texts whose result outgrows the converter's stack scratch area
// (16 KiB) and is built on the heap instead: the input repeated up to a size that gives
// more than that whatever it holds (at most 3 bytes per UTF-16 unit). Apart from the
// small texts, as each input costs a thousand times more.
#include <cstdint>
#include <string>

#include "fuzz/utf_properties.h"

namespace {

constexpr std::size_t LARGE_NARROW_BYTES = 24 * 1024 + 3;
constexpr std::size_t LARGE_WIDE_UNITS = 16 * 1024 + 1;

// Cut to size wherever that falls, a sequence split in two included.
template <typename Text>
Text repeated_to(const Text& text, std::size_t units) {
  Text out = text;
  while (out.size() < units)
    out += out;
  out.resize(units);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string narrow(reinterpret_cast<const char*>(data), size);
  if (!narrow.empty())
    check_narrow(repeated_to(narrow, LARGE_NARROW_BYTES));
  const std::u16string wide = units_of(narrow);
  if (!wide.empty())
    check_wide(repeated_to(wide, LARGE_WIDE_UNITS));
  return 0;
}
