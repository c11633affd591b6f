// The native matcher against the plain definition of a shell expression, over every short
// text and pattern of a few code units in both of the engine's widths, and on long texts
// where a backtracking matcher would not end.
#include "service/pac/engine/native_matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/service/pac/shell_expression_definition.h"

namespace {

template <typename C>
std::vector<std::basic_string<C>> every_string(const std::vector<C>& alphabet, std::size_t max) {
  std::vector<std::basic_string<C>> out = {{}};
  for (std::size_t begin = 0; begin < out.size(); ++begin) {
    if (out[begin].size() == max)
      continue;
    for (const C c : alphabet)
      out.push_back(out[begin] + c);
  }
  return out;
}

bool never_stop() {
  return false;
}

template <typename T, typename P>
std::optional<bool> native_matches(const std::basic_string<T>& text,
                                   const std::basic_string<P>& pattern) {
  return shell_expression_matches(std::span<const T>(text), std::span<const P>(pattern),
                                  never_stop);
}

template <typename T, typename P>
void expect_every_short_case_as_defined(const std::vector<T>& text_units,
                                        const std::vector<P>& pattern_units) {
  const auto texts = every_string(text_units, 4);
  const auto patterns = every_string(pattern_units, 5);
  int mismatches = 0;
  for (const auto& pattern : patterns) {
    for (const auto& text : texts) {
      const std::optional<bool> native = native_matches(text, pattern);
      if (native != matches_by_definition(text, pattern) && ++mismatches <= 5)
        ADD_FAILURE() << "text " << testing::PrintToString(std::u16string(text.begin(), text.end()))
                      << " pattern "
                      << testing::PrintToString(std::u16string(pattern.begin(), pattern.end()));
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// U+0161 and "a" share their low byte: a comparison cut to a byte would take one for the other.
TEST(NativeShellExpression, MatchesEveryShortCaseAsDefinedInEitherWidth) {
  expect_every_short_case_as_defined<unsigned char, unsigned char>({'a', 'b', 0xe9},
                                                                   {'a', 'b', '*', '?'});
  expect_every_short_case_as_defined<char16_t, unsigned char>({u'a', u'\u0161', 0xe9},
                                                              {'a', 0xe9, '*', '?'});
  expect_every_short_case_as_defined<unsigned char, char16_t>({'a', 0xe9},
                                                              {u'a', u'\u0161', u'*', u'?'});
  expect_every_short_case_as_defined<char16_t, char16_t>({u'a', u'\xd83d', u'\xde00'},
                                                         {u'a', u'\xd83d', u'*', u'?'});
}

TEST(NativeShellExpression, EndsOnLongTextsWithManyStars) {
  const std::string text = std::string(1'000'000, 'a') + "b";
  std::string stars;
  for (int i = 0; i < 20'000; ++i)
    stars += "*a";
  EXPECT_EQ(native_matches(text, stars + "*b"), true);
  EXPECT_EQ(native_matches(text, stars + "*c"), false);
  EXPECT_EQ(native_matches(text, stars + "*a?*c"), false);
  // A long run that almost occurs everywhere.
  EXPECT_EQ(native_matches(text, "*" + std::string(5000, 'a') + "b"), true);
  EXPECT_EQ(native_matches(text, "*" + std::string(5000, 'a') + "c*"), false);
}

// A run with "?" is tried at each place: on a long text the caller's stop ends it.
TEST(NativeShellExpression, AsksWhetherToStopDuringALongSearch) {
  const std::string text(1 << 16, 'a');
  const std::string pattern = "*?" + std::string(63, 'a') + "b*";
  int asked = 0;
  auto stop_at_once = [&] { return ++asked > 0; };
  EXPECT_EQ(shell_expression_matches(std::span<const char>(text), std::span<const char>(pattern),
                                     stop_at_once),
            std::nullopt);
  EXPECT_EQ(asked, 1);
  asked = 0;
  auto go_on = [&] { return ++asked < 0; };
  EXPECT_EQ(
      shell_expression_matches(std::span<const char>(text), std::span<const char>(pattern), go_on),
      false);
  EXPECT_GT(asked, 1);
}

}  // namespace
