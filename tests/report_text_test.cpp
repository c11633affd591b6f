#include "text/report_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(MaskCredentials, HidesEveryPassword) {
  const struct {
    const char* list;
    const char* shown;
  } cases[] = {
      {"http://u:p@h:3128", "http://u:***@h:3128"},
      {"u:p@h:1;v:q@k:2 w:r@m:3", "u:***@h:1;v:***@k:2 w:***@m:3"},
      {"http://user@h:8080", "http://user@h:8080"},  // no password to hide
      {"http://u:p:q@h", "http://u:***@h"},
      {"http://a@b:c@d", "http://a@b:c@d"},  // the first "@" ends the credentials
      {"h:80/x@y", "h:***@y"},               // read as the parser reads it
      {"h:3128", "h:3128"},
      {"", ""},
      {";;", ";;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mask_credentials(c.list), c.shown) << c.list;
}

// Bytes are spelled out: a report line gets whatever the network sent, well-formed or not.
TEST(EscapeControls, ShowsOnlyTextThatReadsAsItIs) {
  using namespace std::string_view_literals;
  const struct {
    const char* what;
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"C0", "a\x1b[2J\t\n\0\x1f b"sv, "a\\x1b[2J\\x09\\x0a\\x00\\x1f b"},
      {"DEL", "h\x7f~", "h\\x7f~"},
      {"C1 and its edges", "\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},
      {"U+061C", "\xd8\x9b\xd8\x9c\xd8\x9d", "\xd8\x9b\\u061c\xd8\x9d"},
      {"U+200E-U+200F", "\xe2\x80\x8d\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\x90",
       "\xe2\x80\x8d\\u200e\\u200f\xe2\x80\x90"},
      {"U+202A-U+202E", "\xe2\x80\xa9\xe2\x80\xaa\xe2\x80\xae\xe2\x80\xaf",
       "\xe2\x80\xa9\\u202a\\u202e\xe2\x80\xaf"},
      {"U+2066-U+2069", "\xe2\x81\xa5\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xaa",
       "\xe2\x81\xa5\\u2066\\u2069\xe2\x81\xaa"},
      {"well-formed kept", "\xc5\x81 \xe4\xb8\xad \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
       "\xc5\x81 \xe4\xb8\xad \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      {"cut at the end", "h\xf0\x9f\x98", "h\\xf0\\x9f\\x98"},
      {"cut at the end of the view", "h\xe2\x80\xae"sv.substr(0, 3), "h\\xe2\\x80"},
      {"cut before a character", "\xe2\x80g\xe2\xc5\x81", "\\xe2\\x80g\\xe2\xc5\x81"},
      {"overlong", "\xc0\xaf\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf",
       "\\xc0\\xaf\\xc1\\xbf\\xe0\\x9f\\xbf\\xf0\\x8f\\xbf\\xbf"},
      {"overlong C1", "\xe0\x82\x85", "\\xe0\\x82\\x85"},
      {"surrogate", "\xed\xa0\x80\xed\xbf\xbf", "\\xed\\xa0\\x80\\xed\\xbf\\xbf"},
      {"above U+10FFFF", "\xf4\x90\x80\x80\xf5\xff", "\\xf4\\x90\\x80\\x80\\xf5\\xff"},
      {"lone continuation", "a\x80\xbfz", "a\\x80\\xbfz"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(escape_controls(c.text), c.shown) << c.what;
}

// The list line masks first, then escapes: neither may let the other show a secret.
TEST(EscapeControls, AfterTheMaskHidesThePassword) {
  const struct {
    const char* list;
    const char* shown;
  } cases[] = {
      {"http://u:p\xe2\x80\xae@h:1", "http://u:***@h:1"},
      {"u\xe2\x80\xae:p\x1b@h\xe2\x80\xae:1", "u\\u202e:***@h\\u202e:1"},
      {"u\xe2:\x80p@h:1;v:\xc2\x85q@k:2", "u\\xe2:***@h:1;v:***@k:2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(escape_controls(mask_credentials(c.list)), c.shown) << c.list;
}

}  // namespace
