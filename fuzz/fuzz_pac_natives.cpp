// The PAC library's native matcher and IPv4 parse over arbitrary code units of either
// width: the matcher answers as the definition of a shell expression does, the parse as
// reading four parts between dots does, and neither reads outside its text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "service/pac/engine/native_matching.h"
#include "tests/service/pac/shell_expression_definition.h"

namespace {

// The definition is quadratic: past this many cells only the native matcher runs.
constexpr std::size_t DEFINITION_CELLS_MAX = 1 << 18;

template <typename C>
std::basic_string<C> units_of(const std::uint8_t* data, std::size_t size) {
  std::basic_string<C> out;
  for (std::size_t i = 0; i + sizeof(C) <= size; i += sizeof(C)) {
    C c = data[i];
    if constexpr (sizeof(C) == 2)
      c = static_cast<C>(c | data[i + 1] << 8);
    out += c;
  }
  return out;
}

template <typename C>
std::optional<std::uint32_t> ipv4_by_parts(const std::basic_string<C>& text) {
  std::uint32_t value = 0;
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    std::size_t end = start;
    while (end < text.size() && text[end] != u'.')
      ++end;
    if (end == start || end - start > 3 || (part < 3) != (end < text.size()))
      return std::nullopt;
    std::uint32_t number = 0;
    for (std::size_t i = start; i < end; ++i) {
      if (text[i] < u'0' || text[i] > u'9')
        return std::nullopt;
      number = number * 10 + static_cast<std::uint32_t>(text[i] - u'0');
    }
    if (number > 255)
      return std::nullopt;
    value = value * 256 + number;
    start = end + 1;
  }
  return value;
}

bool never_stop() {
  return false;
}

template <typename T, typename P>
void check(const std::uint8_t* data, std::size_t size, std::size_t split) {
  const auto text = units_of<T>(data, split);
  const auto pattern = units_of<P>(data + split, size - split);
  const std::optional<bool> native =
      shell_expression_matches(std::span<const T>(text), std::span<const P>(pattern), never_stop);
  FUZZ_CHECK(native.has_value());
  if ((text.size() + 1) * (pattern.size() + 1) <= DEFINITION_CELLS_MAX)
    FUZZ_CHECK(*native == matches_by_definition(text, pattern));
  FUZZ_CHECK(dotted_ipv4_value(std::span<const T>(text)) == ipv4_by_parts(text));
}

}  // namespace

// The first byte chooses the widths and where the text ends and the pattern begins.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  const std::uint8_t choice = data[0];
  data += 1;
  size -= 1;
  const std::size_t split = size * (choice >> 2) / 63;
  switch (choice & 3) {
    case 0:
      check<unsigned char, unsigned char>(data, size, split);
      break;
    case 1:
      check<unsigned char, char16_t>(data, size, split);
      break;
    case 2:
      check<char16_t, unsigned char>(data, size, split);
      break;
    default:
      check<char16_t, char16_t>(data, size, split);
      break;
  }
  return 0;
}
