#include "service/pac/script_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PacScriptText, KeepsUtf8AndReadsAnythingElseAsLatin1) {
  struct Case {
    const char* what;
    std::string bytes, text;
  };
  const Case cases[] = {
      {"ASCII", "var a = 1;", "var a = 1;"},
      {"UTF-8 kept", "'\xc5\x81 \xe2\x82\xac \xf0\x9f\x98\x80'",
       "'\xc5\x81 \xe2\x82\xac \xf0\x9f\x98\x80'"},
      {"mark dropped", "\xef\xbb\xbfvar a;", "var a;"},
      {"only the leading mark", "a\xef\xbb\xbf", "a\xef\xbb\xbf"},
      {"Latin-1", "'caf\xe9'", "'caf\xc3\xa9'"},
      {"overlong form", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
      {"surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
      {"cut short", "\xe2\x82", "\xc3\xa2\xc2\x82"},
      // One bad byte makes the whole script Latin-1, its mark included.
      {"mark in a Latin-1 script", "\xef\xbb\xbf\xe9", "\xc3\xaf\xc2\xbb\xc2\xbf\xc3\xa9"},
      {"NUL is content", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pac_script_text(c.bytes), c.text) << c.what;
  }
}

}  // namespace
