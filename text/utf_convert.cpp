#include "text/utf_convert.h"

#include "text/code_page.h"

namespace {

// Results up to this many bytes are built in a stack scratch area; larger ones are
// converted straight into the result's storage, which gives the same result without
// putting an unbounded array on the one thread's stack.
constexpr std::size_t SCRATCH_BYTES = 16 * 1024;

}  // namespace

std::u16string utf8_to_wide(const std::string& narrow) {
  const std::size_t n = code_page_utf8_to_utf16(narrow.data(), narrow.size(), nullptr, 0);
  if (n * sizeof(char16_t) <= SCRATCH_BYTES) {
    char16_t scratch[SCRATCH_BYTES / sizeof(char16_t)];
    code_page_utf8_to_utf16(narrow.data(), narrow.size(), scratch, n);
    return std::u16string(scratch, n);
  }
  std::u16string wide(n, u'\0');
  code_page_utf8_to_utf16(narrow.data(), narrow.size(), wide.data(), n);
  return wide;
}

std::string wide_to_utf8(const std::u16string& wide) {
  const std::size_t n = code_page_utf16_to_utf8(wide.data(), wide.size(), nullptr, 0);
  if (n <= SCRATCH_BYTES) {
    char scratch[SCRATCH_BYTES];
    code_page_utf16_to_utf8(wide.data(), wide.size(), scratch, n);
    return std::string(scratch, n);
  }
  std::string narrow(n, '\0');
  code_page_utf16_to_utf8(wide.data(), wide.size(), narrow.data(), n);
  return narrow;
}

std::u16string wide_from_cstr(const char16_t* buffer) {
  return std::u16string(buffer);
}
