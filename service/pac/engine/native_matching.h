// shExpMatch's shell expressions and the dotted IPv4 addresses of the PAC library, over a
// JavaScript string's code units (Latin-1 or UTF-16), for the library's native functions.
// Without a JIT, a character loop in JavaScript costs dozens of interpreted steps a
// character; here it costs a few machine instructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace native_matching_detail {

constexpr std::size_t NONE = static_cast<std::size_t>(-1);
// Character comparisons between two looks at the clock in the one search that is not
// linear (a run with "?" in it).
constexpr std::size_t STEPS_BETWEEN_STOP_CHECKS = 1 << 20;

template <typename P>
std::size_t index_of(std::span<const P> pattern, char16_t c, std::size_t from = 0) {
  for (std::size_t i = from; i < pattern.size(); ++i) {
    if (pattern[i] == c)
      return i;
  }
  return NONE;
}

// Whether run matches text at at, "?" matching any one code unit.
template <typename T, typename P>
bool run_matches_at(std::span<const T> text, std::size_t at, std::span<const P> run) {
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (run[i] != u'?' && run[i] != text[at + i])
      return false;
  }
  return true;
}

// Where run, which holds no "?", first occurs in text at or after at; NONE if nowhere.
// Knuth-Morris-Pratt, so that a pattern of many runs costs the length of both texts.
template <typename T, typename P>
std::size_t find_exact(std::span<const T> text, std::size_t at, std::span<const P> run) {
  // border[i]: the length of the longest proper prefix of run[0..i] that also ends it.
  std::vector<std::size_t> border(run.size(), 0);
  for (std::size_t i = 1, k = 0; i < run.size(); ++i) {
    while (k > 0 && run[i] != run[k])
      k = border[k - 1];
    if (run[i] == run[k])
      ++k;
    border[i] = k;
  }
  for (std::size_t i = at, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != run[k])
      k = border[k - 1];
    if (text[i] == run[k])
      ++k;
    if (k == run.size())
      return i + 1 - k;
  }
  return NONE;
}

// find_exact for a run with "?": tried at each place in turn, up to the run's length per
// place; stop is asked now and then and ends the search (std::nullopt) when it says so.
template <typename T, typename P, typename Stop>
std::optional<std::size_t> find_with_any(std::span<const T> text, std::size_t at,
                                         std::span<const P> run, Stop& stop) {
  std::size_t steps = 0;
  for (std::size_t k = at; k + run.size() <= text.size(); ++k) {
    if (run_matches_at(text, k, run))
      return k;
    steps += run.size();
    if (steps >= STEPS_BETWEEN_STOP_CHECKS) {
      steps = 0;
      if (stop())
        return std::nullopt;
    }
  }
  return NONE;
}

}  // namespace native_matching_detail

// shExpMatch: "*" any run of code units, "?" any one, everything else itself. The text
// before the first star must match at the start and the text after the last at the end;
// each run between stars is then taken where it first occurs, which cannot miss a match.
// std::nullopt when stop() said so during a long search.
template <typename T, typename P, typename Stop>
std::optional<bool> shell_expression_matches(std::span<const T> text, std::span<const P> pattern,
                                             Stop&& stop) {
  using namespace native_matching_detail;
  std::size_t star = index_of(pattern, u'*');
  if (star == NONE)
    return text.size() == pattern.size() && run_matches_at(text, 0, pattern);
  if (star > text.size() || !run_matches_at(text, 0, pattern.first(star)))
    return false;
  std::size_t last_star = star;
  for (std::size_t next = star; next != NONE; next = index_of(pattern, u'*', next + 1))
    last_star = next;
  const std::size_t suffix = pattern.size() - last_star - 1;
  if (text.size() < suffix || text.size() - suffix < star)
    return false;
  const std::size_t end = text.size() - suffix;
  if (!run_matches_at(text, end, pattern.subspan(last_star + 1)))
    return false;
  // Every run must end by the suffix's start.
  const std::span<const T> middle = text.first(end);
  std::size_t at = star;
  while (star < last_star) {
    const std::size_t next = index_of(pattern, u'*', star + 1);
    const std::span<const P> run = pattern.subspan(star + 1, next - star - 1);
    if (!run.empty()) {
      std::size_t found = NONE;
      if (index_of(run, u'?') == NONE) {
        found = find_exact(middle, at, run);
      } else {
        const std::optional<std::size_t> searched = find_with_any(middle, at, run, stop);
        if (!searched)
          return std::nullopt;
        found = *searched;
      }
      if (found == NONE)
        return false;
      at = found + run.size();
    }
    star = next;
  }
  return true;
}

// "a.b.c.d", each part one to three decimal digits up to 255, as an unsigned number;
// std::nullopt for anything else.
template <typename T>
std::optional<std::uint32_t> dotted_ipv4_value(std::span<const T> text) {
  std::uint32_t value = 0;
  std::uint32_t part = 0;
  int digits = 0;
  int dots = 0;
  for (const T c : text) {
    if (c >= u'0' && c <= u'9') {
      if (++digits > 3)
        return std::nullopt;
      part = part * 10 + static_cast<std::uint32_t>(c - u'0');
    } else if (c == u'.' && digits > 0 && dots < 3 && part <= 255) {
      value = value * 256 + part;
      part = 0;
      digits = 0;
      ++dots;
    } else {
      return std::nullopt;
    }
  }
  if (dots != 3 || digits == 0 || part > 255)
    return std::nullopt;
  return value * 256 + part;
}
