// Our UTF-8/UTF-16 converter for systems without the kernel's code-page converters. It
// replaces ill-formed input exactly as the Windows platform does, so a proxy list reads
// the same on both targets: a lead byte with fewer bytes left than its sequence needs
// turns the whole rest of the input into one U+FFFD; a first continuation byte outside
// the lead's range (overlong, surrogate, beyond U+10FFFF) goes into the U+FFFD with the
// lead; any other break ends a U+FFFD before the offending byte. An unpaired surrogate
// becomes U+FFFD (EF BF BD) on the way back.
#include "text/code_page.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at p; returns the bytes consumed (at least 1).
std::size_t decode_utf8(const unsigned char* p, std::size_t left, char32_t& cp) {
  const unsigned char lead = p[0];
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    cp = REPLACEMENT;
    return 1;
  }
  if (left <= need) {
    cp = REPLACEMENT;
    return left;
  }
  const bool continuation = p[1] >= 0x80 && p[1] <= 0xBF;
  if (continuation && (p[1] < low || p[1] > high)) {
    cp = REPLACEMENT;
    return 2;
  }
  std::size_t used = 1;
  for (; used <= need; ++used) {
    if (p[used] < low || p[used] > high) {
      cp = REPLACEMENT;
      return used;
    }
    cp = (cp << 6) | (p[used] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return used;
}

}  // namespace

std::size_t code_page_utf8_to_utf16(const char* in, std::size_t in_len, char16_t* out,
                                    std::size_t out_size) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  std::size_t i = 0, n = 0;
  while (i < in_len) {
    if (p[i] < 0x80) {
      if (out) {
        if (n >= out_size)
          break;
        out[n] = p[i];
      }
      ++n;
      ++i;
      continue;
    }
    char32_t cp;
    i += decode_utf8(p + i, in_len - i, cp);
    if (cp < 0x10000) {
      if (out) {
        if (n >= out_size)
          break;
        out[n] = static_cast<char16_t>(cp);
      }
      ++n;
    } else {
      if (out) {
        if (n + 2 > out_size)
          break;
        out[n] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out[n + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      n += 2;
    }
  }
  return n;
}

std::size_t code_page_utf16_to_utf8(const char16_t* in, std::size_t in_len, char* out,
                                    std::size_t out_size) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < in_len; ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && i + 1 < in_len && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
        ++i;
      } else {
        cp = REPLACEMENT;
      }
    }
    unsigned char bytes[4];
    std::size_t len;
    if (cp < 0x80) {
      bytes[0] = static_cast<unsigned char>(cp);
      len = 1;
    } else if (cp < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len = 2;
    } else if (cp < 0x10000) {
      bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len = 3;
    } else {
      bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len = 4;
    }
    if (out) {
      if (n + len > out_size)
        break;
      for (std::size_t k = 0; k < len; ++k)
        out[n + k] = static_cast<char>(bytes[k]);
    }
    n += len;
  }
  return n;
}
