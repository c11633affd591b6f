#include "proxy/report_text.h"

#include <gtest/gtest.h>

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

TEST(EscapeControls, EscapesControlBytesOnly) {
  EXPECT_EQ(escape_controls(std::string("a\x1b\t\x7f\n\0b", 7)), "a\\x1b\\x09\\x7f\\x0a\\x00b");
  EXPECT_EQ(escape_controls("caf\xc3\xa9 \xff~"), "caf\xc3\xa9 \xff~");
}

}  // namespace
