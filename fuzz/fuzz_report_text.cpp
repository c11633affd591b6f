// What a report line shows of a proxy list from the network, over arbitrary lists: it is
// well-formed UTF-8 with no control or bidirectional-formatting character, it reads back
// as the list with nothing escaped that need not be, and no password that the entry
// parser would find in an entry shows.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/unicode_form.h"
#include "proxy/proxy_url.h"
#include "text/report_text.h"
#include "text/utf_convert.h"

namespace {

std::size_t count_of(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + 1))
    ++n;
  return n;
}

// All of these code points are in the BMP, so a UTF-16 unit stands for one.
bool must_be_escaped(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

unsigned hex_value(std::string_view digits) {
  unsigned value = 0;
  for (const char c : digits) {
    const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
    FUZZ_CHECK(digit || letter);
    value = value << 4 | static_cast<unsigned>(digit ? c - '0' : c - 'a' + 10);
  }
  return value;
}

// The escaped text with every \xNN and \uNNNN read back, for a text without backslashes;
// each escape must stand for what has to be escaped, a byte outside UTF-8 only where the
// text was not well-formed.
std::string unescape(std::string_view escaped, bool well_formed) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size();) {
    if (escaped[i] != '\\') {
      out += escaped[i++];
      continue;
    }
    const std::size_t digits = escaped.substr(i + 1, 1) == "x" ? 2 : 4;
    FUZZ_CHECK(digits == 2 || escaped.substr(i + 1, 1) == "u");
    FUZZ_CHECK(i + 2 + digits <= escaped.size());
    const unsigned value = hex_value(escaped.substr(i + 2, digits));
    if (digits == 4)
      FUZZ_CHECK(value >= 0x80 && must_be_escaped(static_cast<char16_t>(value)));
    else
      FUZZ_CHECK(value >= 0x80 ? !well_formed : must_be_escaped(static_cast<char16_t>(value)));
    if (digits == 2)
      out += static_cast<char>(value);
    else
      out += wide_to_utf8(std::u16string(1, static_cast<char16_t>(value)));
    i += 2 + digits;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The list as the pass has it: text without NUL.
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string list(bytes, strnlen(bytes, size));

  const std::string escaped = escape_controls(list);
  FUZZ_CHECK(well_formed_utf8(escaped));
  for (const char16_t c : utf8_to_wide(escaped))
    FUZZ_CHECK(!must_be_escaped(c));
  if (list.find('\\') == std::string::npos)
    FUZZ_CHECK(unescape(escaped, well_formed_utf8(list)) == list);

  // Entry by entry, as the line shows the list: masking and escaping keep every separator
  // and add none, so the line's entries line up with the list's.
  const std::string line = escape_controls(mask_credentials(list));
  std::size_t begin = 0, line_begin = 0;
  const auto url = std::make_unique<ProxyUrl>();
  while (begin <= list.size()) {
    const std::size_t end = std::min(list.find_first_of("; ", begin), list.size());
    const std::size_t line_end = std::min(line.find_first_of("; ", line_begin), line.size());
    FUZZ_CHECK((end == list.size()) == (line_end == line.size()));
    const std::string entry = list.substr(begin, end - begin);
    const std::string_view shown = std::string_view(line).substr(line_begin, line_end - line_begin);

    parse_proxy_url(entry.c_str(), *url);
    // The parser keeps 255 bytes, which may end inside a character; what it kept up to its
    // last ASCII byte reads the same in the line as in the entry.
    std::string_view password = url->passwd;
    if (password.size() == PROXY_TEXT_SIZE - 1)
      while (!password.empty() && static_cast<unsigned char>(password.back()) >= 0x80)
        password.remove_suffix(1);
    // "***" stands in for the password, so only a password without "*" can be looked for.
    if (!password.empty() && password.find('*') == std::string_view::npos) {
      const std::string password_shown = escape_controls(password);
      FUZZ_CHECK(count_of(shown, password_shown) <
                 count_of(escape_controls(entry), password_shown));
    }

    begin = end + 1;
    line_begin = line_end + 1;
  }
  return 0;
}
