// A script's bytes as the engine's text, over arbitrary bytes: always well-formed UTF-8;
// a script that is well-formed UTF-8 (by our converters' judgement) comes back as it was,
// less a leading byte-order mark, and any other comes back one character per byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "service/pac/script_text.h"
#include "text/utf_convert.h"

namespace {

bool well_formed(const std::string& text) {
  return wide_to_utf8(utf8_to_wide(text)) == text;
}

std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  for (const char c : utf8)
    n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = pac_script_text(bytes);
  FUZZ_CHECK(well_formed(text));
  if (well_formed(bytes)) {
    const bool marked = bytes.compare(0, 3, "\xef\xbb\xbf") == 0;
    FUZZ_CHECK(text == (marked ? bytes.substr(3) : bytes));
  } else {
    FUZZ_CHECK(characters(text) == bytes.size());
  }
  return 0;
}
