#include "proxy/report_text.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 3> PREFIXES = {"http://", "https://", "socks://"};

// One entry, with the credentials read as the parser reads them: the text before the
// first "@" behind the prefix, its password behind its first ":".
void append_masked_entry(std::string& out, std::string_view entry) {
  std::size_t start = 0;
  for (std::string_view prefix : PREFIXES) {
    if (entry.substr(0, prefix.size()) == prefix) {
      start = prefix.size();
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

std::string escape_controls(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}
