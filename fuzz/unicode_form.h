// Well-formedness of UTF-8 and UTF-16 by the Unicode standard's tables, written apart
// from the converter so the fuzz target does not check it against itself.
#pragma once

#include <cstddef>
#include <string>

// Table 3-7: the well-formed byte sequences.
inline bool well_formed_utf8(const std::string& s, std::size_t* code_points_above_ffff = nullptr,
                             std::size_t* code_points = nullptr) {
  std::size_t above = 0, count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b <= 0x7F) {
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b == 0xE0) {
      len = 3, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      len = 3;
    } else if (b == 0xED) {
      len = 3, hi = 0x9F;
    } else if (b == 0xF0) {
      len = 4, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      len = 4;
    } else if (b == 0xF4) {
      len = 4, hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len)
      return false;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char lo_k = k == 1 ? lo : 0x80, hi_k = k == 1 ? hi : 0xBF;
      if (p[i + k] < lo_k || p[i + k] > hi_k)
        return false;
    }
    if (len == 4)
      ++above;
    ++count;
    i += len;
  }
  if (code_points_above_ffff)
    *code_points_above_ffff = above;
  if (code_points)
    *code_points = count;
  return true;
}

// Every high surrogate followed by a low one, no low one alone.
inline bool well_formed_utf16(const std::u16string& w) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char16_t u = w[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF)
        return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}
