// What a shell expression matches, by its plain definition, for checking the native
// matcher (tests, fuzz target).
#pragma once

#include <string>
#include <vector>

// Whether text matches pattern, by the table of every prefix of both: the definition,
// quadratic and plainly right.
template <typename T, typename P>
bool matches_by_definition(const std::basic_string<T>& text, const std::basic_string<P>& pattern) {
  // at[j]: whether text's first i units match pattern's first j, for the current i.
  std::vector<bool> at(pattern.size() + 1, false);
  at[0] = true;
  for (std::size_t j = 1; j <= pattern.size(); ++j)
    at[j] = at[j - 1] && pattern[j - 1] == u'*';
  for (std::size_t i = 1; i <= text.size(); ++i) {
    std::vector<bool> next(pattern.size() + 1, false);
    for (std::size_t j = 1; j <= pattern.size(); ++j) {
      const P p = pattern[j - 1];
      next[j] = p == u'*' ? next[j - 1] || at[j] : at[j - 1] && (p == u'?' || p == text[i - 1]);
    }
    at = std::move(next);
  }
  return at[pattern.size()];
}
