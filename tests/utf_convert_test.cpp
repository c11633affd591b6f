#include "text/utf_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// True when wide holds no unpaired surrogate.
bool well_formed_utf16(const std::u16string& wide) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF)
        return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

struct ValidCase {
  std::string narrow;
  std::u16string wide;
};

TEST(UtfConvert, ValidTextConvertsBothWays) {
  const ValidCase cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"http://www.example.com/", u"http://www.example.com/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_wide(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(wide_to_utf8(c.wide), c.narrow) << c.narrow;
  }
}

TEST(UtfConvert, WideDataEndsWithZeroUnit) {
  const std::u16string wide = utf8_to_wide("http://www.example.com/");
  ASSERT_EQ(wide.size(), 23u);
  EXPECT_EQ(wide.c_str()[23], u'\0');
}

// The substitutes the Windows platform gives; our own converter gives the same ones.
TEST(UtfConvert, IllFormedInputBecomesReplacementCharacters) {
  const std::u16string R = u"\uFFFD";
  const struct {
    std::string narrow;
    std::u16string wide;
  } cases[] = {
      {"\xFF", R},
      {"\x80\x80", R + R},          // two stray continuation bytes
      {"\xC0\xAF", R + R},          // C0 is never a lead byte
      {"\xF5\x80\x80", R + R + R},  // nor is F5
      // A first continuation byte outside the lead's range goes with the lead.
      {"\xE0\x80\x80", R + R},          // overlong three-byte form
      {"\xED\xA0\x80", R + R},          // an encoded surrogate
      {"\xF4\x90\x80\x80", R + R + R},  // beyond U+10FFFF
      {"\xF0\x80\x80\x41", R + R + u"A"},
      // A sequence broken by another byte ends before that byte.
      {"\xE2\x82\x41\x41", R + u"AA"},
      {"\xE2\x41\x41", R + u"AA"},
      {"\x61\xF0\x9F\x62\xC3", u"a" + R + u"b" + R},
      // Fewer bytes left than the lead announces: the whole rest is one U+FFFD.
      {"\xE2\x82", R},
      {"\xF0\x9F\x98", R},
      {"\xE2\x41", R},
      {"\x41\xF0\x41\x41", u"A" + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_wide(c.narrow), c.wide) << testing::PrintToString(c.narrow);
  }
}

TEST(UtfConvert, UnpairedSurrogatesBecomeReplacementCharacter) {
  EXPECT_EQ(wide_to_utf8(std::u16string{0xD800}), "\xEF\xBF\xBD");
  EXPECT_EQ(wide_to_utf8(std::u16string{0xDC00, u'a'}),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(wide_to_utf8(std::u16string{0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(UtfConvert, WideFromCstrStopsAtFirstZeroUnit) {
  const char16_t buffer[] = {u'a', u'b', u'c', 0, u'x', u'y', 0};
  EXPECT_EQ(wide_from_cstr(buffer), u"abc");
  const char16_t empty[] = {0, u'x', 0};
  EXPECT_EQ(wide_from_cstr(empty), u"");
}

// The scratch area is 16 KiB; results on either side of it must be the same conversion.
TEST(UtfConvert, ResultsAroundTheScratchBoundConvertAlike) {
  for (std::size_t units : {8191u, 8192u, 8193u, 40000u}) {
    std::string narrow(units - 1, 'x');
    narrow += "\xC3\xA9";  // the last unit comes from a two-byte sequence
    const std::u16string wide = utf8_to_wide(narrow);
    ASSERT_EQ(wide.size(), units);
    EXPECT_EQ(wide.back(), u'\u00E9');
    EXPECT_EQ(wide_to_utf8(wide), narrow);
  }
  for (std::size_t bytes : {16383u, 16384u, 16385u, 70000u}) {
    const std::u16string wide(bytes, u'z');
    EXPECT_EQ(wide_to_utf8(wide), std::string(bytes, 'z'));
  }
}

std::string encode(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(UtfConvert, RandomValidTextRoundTripsExactly) {
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> plane(0, 3);
  for (int i = 0; i < 4000; ++i) {
    std::string narrow;
    for (int n = length(rng); n > 0; --n) {
      static constexpr char32_t TOP[] = {0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
      char32_t cp = std::uniform_int_distribution<char32_t>(0, TOP[plane(rng)])(rng);
      if (cp >= 0xD800 && cp <= 0xDFFF)
        cp -= 0x800;  // surrogates are no code points
      narrow += encode(cp);
    }
    const std::u16string wide = utf8_to_wide(narrow);
    ASSERT_TRUE(well_formed_utf16(wide));
    ASSERT_EQ(wide_to_utf8(wide), narrow) << testing::PrintToString(narrow);
  }
}

TEST(UtfConvert, RandomBytesGiveWellFormedText) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> length(0, 64);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 4000; ++i) {
    std::string narrow;
    for (int n = length(rng); n > 0; --n)
      narrow += static_cast<char>(byte(rng));
    const std::u16string wide = utf8_to_wide(narrow);
    ASSERT_TRUE(well_formed_utf16(wide)) << testing::PrintToString(narrow);
    // Once replaced, the text is valid and must round-trip.
    ASSERT_EQ(utf8_to_wide(wide_to_utf8(wide)), wide);
  }
  for (int i = 0; i < 2000; ++i) {
    std::u16string wide;
    for (int n = length(rng); n > 0; --n) {
      wide += static_cast<char16_t>(std::uniform_int_distribution<int>(0, 0xFFFF)(rng));
    }
    const std::u16string back = utf8_to_wide(wide_to_utf8(wide));
    ASSERT_TRUE(well_formed_utf16(back));
  }
}

}  // namespace
