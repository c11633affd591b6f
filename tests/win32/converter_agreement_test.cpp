// Our converter (the one other systems use) against the platform's, on every short
// sequence of bytes and units from the edges of UTF-8's and UTF-16's classes: they must
// give the same text, ill-formed input included, so a proxy list reads alike everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

#include "text/code_page.h"

// code_page_utf.cpp, built once more under these names (see CMakeLists.txt).
std::size_t ours_utf8_to_utf16(const char* in, std::size_t in_len, char16_t* out,
                               std::size_t out_size);
std::size_t ours_utf16_to_utf8(const char16_t* in, std::size_t in_len, char* out,
                               std::size_t out_size);

namespace {

constexpr std::size_t MAX_LENGTH = 4;

// Calls visit(sequence, length) for every sequence of up to MAX_LENGTH symbols.
template <typename T, std::size_t N, typename Visit>
void for_each_sequence(const T (&symbols)[N], Visit visit) {
  T sequence[MAX_LENGTH];
  std::size_t index[MAX_LENGTH] = {};
  for (std::size_t length = 1; length <= MAX_LENGTH; ++length) {
    std::fill(index, index + length, 0);
    for (;;) {
      for (std::size_t k = 0; k < length; ++k)
        sequence[k] = symbols[index[k]];
      if (!visit(sequence, length))
        return;
      std::size_t k = 0;
      while (k < length && ++index[k] == N)
        index[k++] = 0;
      if (k == length)
        break;
    }
  }
}

template <typename T>
std::string hex(const T* sequence, std::size_t length) {
  std::string text;
  char unit[8];
  for (std::size_t k = 0; k < length; ++k) {
    std::snprintf(unit, sizeof unit, sizeof(T) == 1 ? "%02X " : "%04X ",
                  static_cast<unsigned>(static_cast<std::make_unsigned_t<T>>(sequence[k])));
    text += unit;
  }
  return text;
}

TEST(ConverterAgreement, Utf8ToUtf16) {
  const char bytes[] = {'\x00', '\x41', '\x7F', '\x80', '\x8F', '\x90', '\x9F', '\xA0', '\xBF',
                        '\xC0', '\xC1', '\xC2', '\xDF', '\xE0', '\xE1', '\xEC', '\xED', '\xEE',
                        '\xEF', '\xF0', '\xF1', '\xF3', '\xF4', '\xF5', '\xFF'};
  for_each_sequence(bytes, [](const char* in, std::size_t length) {
    char16_t platform[2 * MAX_LENGTH], ours[2 * MAX_LENGTH];
    const std::size_t n = code_page_utf8_to_utf16(in, length, nullptr, 0);
    EXPECT_EQ(ours_utf8_to_utf16(in, length, nullptr, 0), n) << hex(in, length);
    code_page_utf8_to_utf16(in, length, platform, n);
    ours_utf8_to_utf16(in, length, ours, n);
    EXPECT_EQ(std::u16string(ours, n), std::u16string(platform, n)) << hex(in, length);
    return !HasFailure();
  });
}

TEST(ConverterAgreement, Utf16ToUtf8) {
  const char16_t units[] = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF,
                            0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
  for_each_sequence(units, [](const char16_t* in, std::size_t length) {
    char platform[4 * MAX_LENGTH], ours[4 * MAX_LENGTH];
    const std::size_t n = code_page_utf16_to_utf8(in, length, nullptr, 0);
    EXPECT_EQ(ours_utf16_to_utf8(in, length, nullptr, 0), n) << hex(in, length);
    code_page_utf16_to_utf8(in, length, platform, n);
    ours_utf16_to_utf8(in, length, ours, n);
    EXPECT_EQ(std::string(ours, n), std::string(platform, n)) << hex(in, length);
    return !HasFailure();
  });
}

}  // namespace
