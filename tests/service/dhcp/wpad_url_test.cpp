#include "service/dhcp/wpad_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UrlCase {
  std::string value;
  std::string expected;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.value);
}

class CheckedWpadUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(CheckedWpadUrl, TakesOnlyPrintableHttpUrls) {
  const std::string want = GetParam().expected;  // "" for none
  EXPECT_EQ(checked_wpad_url(GetParam().value), want.empty() ? std::nullopt : std::optional(want));
}

using namespace std::string_literals;
const std::string GOOD = "http://wpad.example.com/wpad.dat";

INSTANTIATE_TEST_SUITE_P(
    Values, CheckedWpadUrl,
    testing::Values(
        UrlCase{GOOD, GOOD}, UrlCase{GOOD + "\0"s, GOOD}, UrlCase{GOOD + "\0\0\0"s, GOOD},
        // What servers configured with a line end send, and dhclient stores as "\012".
        UrlCase{GOOD + "\n", GOOD}, UrlCase{GOOD + "\r\n", GOOD}, UrlCase{GOOD + " \t", GOOD},
        UrlCase{GOOD + "\n\0"s, GOOD}, UrlCase{GOOD + "\0\n"s, GOOD}, UrlCase{"http://a/ b\n", ""},
        UrlCase{"http://a/\nb", ""}, UrlCase{"\tftp://a/\n", ""}, UrlCase{" \r\n\t\0"s, ""},
        UrlCase{"http://\n", ""},
        UrlCase{"https://10.0.0.1:8443/p.pac", "https://10.0.0.1:8443/p.pac"},
        UrlCase{"HTTP://Wpad/", "HTTP://Wpad/"}, UrlCase{"http://wpad.example.com/a\0b"s, ""},
        UrlCase{"ftp://wpad/wpad.dat", ""}, UrlCase{"file:///etc/passwd", ""},
        UrlCase{"javascript:alert(1)", ""}, UrlCase{"wpad.example.com/wpad.dat", ""},
        UrlCase{"http://", ""}, UrlCase{"http:///wpad.dat", ""}, UrlCase{"http://a b/", ""},
        UrlCase{"http://a/\r\nHost: x", ""}, UrlCase{"\n", ""}, UrlCase{"", ""}, UrlCase{"\0"s, ""},
        UrlCase{" http://a/", ""}, UrlCase{"http://caf\xc3\xa9/", ""}, UrlCase{"http://a/\x7f", ""},
        UrlCase{"http://a/" + std::string(3000, 'x'), ""}));

}  // namespace
