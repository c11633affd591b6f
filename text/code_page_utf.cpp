// Our UTF-8/UTF-16 converter for systems without the kernel's code-page converters. It
// replaces ill-formed input exactly as the Windows platform does, so a proxy list reads
// the same on both targets: a lead byte with fewer bytes left than its sequence needs
// turns the whole rest of the input into one U+FFFD; a first continuation byte outside
// the lead's range (overlong, surrogate, beyond U+10FFFF) goes into the U+FFFD with the
// lead; any other break ends a U+FFFD before the offending byte. An unpaired surrogate
// becomes U+FFFD (EF BF BD) on the way back.
#include "text/code_page.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Proxy lists are mostly ASCII. A run of it is found a word at a time (no byte, or unit,
// with a bit above 0x7F) and copied without decoding; the rest goes through the decoder.
constexpr std::uint64_t NON_ASCII_BYTE_BITS = 0x8080808080808080ull;
constexpr std::uint64_t NON_ASCII_UNIT_BITS = 0xFF80FF80FF80FF80ull;

// The length of the ASCII run at the start of at most max items: a word at a time, then
// item by item up to the first non-ASCII one.
template <typename Item>
std::size_t ascii_run(const Item* p, std::size_t max, std::uint64_t non_ascii_bits) {
  constexpr std::size_t per_word = sizeof(std::uint64_t) / sizeof(Item);
  std::size_t run = 0;
  for (; max - run >= per_word; run += per_word) {
    std::uint64_t word;
    std::memcpy(&word, p + run, sizeof word);
    if (word & non_ascii_bits)
      break;
  }
  while (run < max && p[run] < 0x80)
    ++run;
  return run;
}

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

bool is_continuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace

std::size_t code_page_utf8_to_utf16(const char* in, std::size_t in_len, char16_t* out,
                                    std::size_t out_size) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  std::size_t i = 0, n = 0;
  while (i < in_len) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      const std::size_t room = out ? out_size - n : in_len - i;
      if (room == 0)
        break;
      const std::size_t run = ascii_run(p + i, std::min(in_len - i, room), NON_ASCII_BYTE_BITS);
      if (out) {
        for (std::size_t k = 0; k < run; ++k)
          out[n + k] = p[i + k];
      }
      n += run;
      i += run;
      continue;
    }
    // Well-formed two- and three-byte sequences outside the leads with narrower ranges are
    // decoded here; everything else, ill-formed input included, goes to the decoder.
    char32_t cp;
    const std::size_t left = in_len - i;
    if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && is_continuation(p[i + 1])) {
      cp = (char32_t{lead} & 0x1F) << 6 | (p[i + 1] & 0x3F);
      i += 2;
    } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && left >= 3 &&
               is_continuation(p[i + 1]) && is_continuation(p[i + 2])) {
      cp = (char32_t{lead} & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
      i += 3;
    } else {
      i += decode_utf8(p + i, left, cp);
    }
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
  std::size_t i = 0, n = 0;
  while (i < in_len) {
    if (in[i] < 0x80) {
      const std::size_t room = out ? out_size - n : in_len - i;
      if (room == 0)
        break;
      const std::size_t run = ascii_run(in + i, std::min(in_len - i, room), NON_ASCII_UNIT_BITS);
      if (out) {
        for (std::size_t k = 0; k < run; ++k)
          out[n + k] = static_cast<char>(in[i + k]);
      }
      n += run;
      i += run;
      continue;
    }
    char32_t cp = in[i++];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && i < in_len && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i] - 0xDC00);
        ++i;
      } else {
        cp = REPLACEMENT;
      }
    }
    const std::size_t len = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (out) {
      if (n + len > out_size)
        break;
      char* o = out + n;
      if (len == 2) {
        o[0] = static_cast<char>(0xC0 | (cp >> 6));
      } else if (len == 3) {
        o[0] = static_cast<char>(0xE0 | (cp >> 12));
        o[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      } else {
        o[0] = static_cast<char>(0xF0 | (cp >> 18));
        o[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        o[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      }
      o[len - 1] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    n += len;
  }
  return n;
}
