#include "text/report_text.h"

#include <array>

#include "text/proxy_scheme.h"

namespace {

// One entry, with the credentials read as the parser reads them: the text before the
// first "@" behind the prefix, its password behind its first ":".
void append_masked_entry(std::string& out, std::string_view entry) {
  std::size_t start = 0;
  for (const ProxyScheme& scheme : PROXY_SCHEMES) {
    if (entry.substr(0, scheme.prefix.size()) == scheme.prefix) {
      start = scheme.prefix.size();
      break;
    }
  }
  const std::size_t at = entry.find('@', start);
  const std::size_t colon = at == std::string_view::npos ? at : entry.find(':', start);
  if (colon == std::string_view::npos || colon > at) {
    out += entry;
    return;
  }
  out += entry.substr(0, colon + 1);
  out += "***";
  out += entry.substr(at);
}

}  // namespace

std::string mask_credentials(std::string_view list) {
  std::string out;
  out.reserve(list.size());
  std::size_t begin = 0;
  while (begin <= list.size()) {
    const std::size_t end = list.find_first_of("; ", begin);
    const std::size_t stop = end == std::string_view::npos ? list.size() : end;
    append_masked_entry(out, list.substr(begin, stop - begin));
    if (end == std::string_view::npos)
      break;
    out += list[end];
    begin = end + 1;
  }
  return out;
}

namespace {

constexpr char HEX[] = "0123456789abcdef";

// The code point of the well-formed UTF-8 sequence text begins with (Unicode's Table 3-7)
// and its length, or a length of 0 when text does not begin with one.
struct Sequence {
  char32_t code_point;
  std::size_t length;
};

Sequence first_sequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80)
    return {lead, 1};
  std::size_t length;
  // Bounds of the second byte: they rule out overlong forms, surrogates and > U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return {0, 0};
  }
  if (text.size() < length)
    return {0, 0};
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < low || byte > high)
      return {0, 0};
    code_point = code_point << 6 | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code_point, length};
}

// C1 controls and the characters that reorder the text around them on screen.
bool is_hidden_format(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append_hex(std::string& out, const char* prefix, unsigned value, int digits) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += HEX[(value >> shift) & 0x0F];
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Printable ASCII, nearly all of a list, goes over in runs.
    std::size_t run = i;
    while (run < text.size() && text[run] >= ' ' && text[run] <= '~')
      ++run;
    if (run > i) {
      out += text.substr(i, run - i);
      i = run;
      continue;
    }
    const Sequence s = first_sequence(text.substr(i));
    if (s.length == 0 || s.code_point < 0x20 || s.code_point == 0x7F) {
      append_hex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    if (is_hidden_format(s.code_point))
      append_hex(out, "\\u", s.code_point, 4);
    else
      out += text.substr(i, s.length);
    i += s.length;
  }
  return out;
}
