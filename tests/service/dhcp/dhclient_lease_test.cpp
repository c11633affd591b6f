#include "service/dhcp/dhclient_lease.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string lease_block(const std::string& wpad_statement, const std::string& renew = "") {
  return "lease {\n"
         "  interface \"eth0\";\n"
         "  fixed-address 192.168.7.20;\n"
         "  option subnet-mask 255.255.255.0;\n" +
         wpad_statement +
         "  option domain-name \"corp.example\";\n"
         "  renew " +
         (renew.empty() ? "2 2026/12/22 10:00:00" : renew) +
         ";\n"
         "}\n";
}

struct LeaseCase {
  const char* name;
  std::string text;
  std::string expected;
};

void PrintTo(const LeaseCase& c, std::ostream* os) {
  *os << c.name;
}

class DhclientLeaseWpadUrl : public testing::TestWithParam<LeaseCase> {};

TEST_P(DhclientLeaseWpadUrl, TakesTheNewestBlock) {
  const std::string want = GetParam().expected;  // "" for none
  EXPECT_EQ(dhclient_lease_wpad_url(GetParam().text),
            want.empty() ? std::nullopt : std::optional(want));
}

const std::string OLD = lease_block("  option wpad \"http://old.example/wpad.dat\";\n");
const std::string NEW = lease_block("  option wpad \"http://new.example/wpad.dat\";\n");
const std::string NONE = lease_block("");

INSTANTIATE_TEST_SUITE_P(
    Cases, DhclientLeaseWpadUrl,
    testing::Values(
        LeaseCase{"single", NEW, "http://new.example/wpad.dat"},
        LeaseCase{"last_block_wins", OLD + NEW, "http://new.example/wpad.dat"},
        LeaseCase{"newest_without_wpad_says_no", NEW + NONE, ""},
        LeaseCase{"wpad_url_name",
                  lease_block("  option wpad-url \"https://p.example:8443/x.pac\";\n"),
                  "https://p.example:8443/x.pac"},
        LeaseCase{"option_252_name", lease_block("  option option-252 \"http://a.example/\";\n"),
                  "http://a.example/"},
        LeaseCase{"hex_with_nul",
                  lease_block("  option unknown-252 "
                              "68:74:74:70:3a:2f:2f:77:2e:6c:61:62:2f:0:00;\n"),
                  "http://w.lab/"},
        LeaseCase{"hex_upper_case", lease_block("  option option-252 68:74:74:70:3A:2F:2F:77;\n"),
                  "http://w"},
        LeaseCase{"hex_garbage", OLD + lease_block("  option option-252 68:74:zz:70;\n"), ""},
        LeaseCase{"hex_three_digits",
                  lease_block("  option option-252 068:74:74:70:3a:2f:2f:77;\n"), ""},
        LeaseCase{"hex_trailing_colon",
                  lease_block("  option option-252 68:74:74:70:3a:2f:2f:77:;\n"), ""},
        LeaseCase{"octal_and_hex_escapes",
                  lease_block("  option wpad \"http://w.lab/\\160ac\\x2edat\";\n"),
                  "http://w.lab/pac.dat"},
        LeaseCase{"escaped_nul_at_end", lease_block("  option wpad \"http://w.lab/\\000\";\n"),
                  "http://w.lab/"},
        LeaseCase{"escaped_newline_dropped", lease_block("  option wpad \"http://w.lab/\\012\";\n"),
                  "http://w.lab/"},
        LeaseCase{"inner_newline_rejected", lease_block("  option wpad \"http://w.lab/\\na\";\n"),
                  ""},
        LeaseCase{"escaped_quote_kept", lease_block("  option wpad \"http://w.lab/a\\\"b\";\n"),
                  "http://w.lab/a\"b"},
        LeaseCase{"punctuation_inside_string",
                  lease_block("  option wpad \"http://w.lab/};{#x\";\n"), "http://w.lab/};{#x"},
        LeaseCase{"not_http", lease_block("  option wpad \"file:///etc/passwd\";\n"), ""},
        LeaseCase{"dnsmasq_off_switch", lease_block("  option wpad \"\\n\";\n"), ""},
        LeaseCase{"other_option_looks_alike",
                  lease_block("  option domain-search \"http://no.example/\";\n"), ""},
        LeaseCase{"comment_not_read", lease_block("  # option wpad \"http://no.example/\";\n"), ""},
        LeaseCase{"outside_a_block", "option wpad \"http://no.example/\";\n" + NONE, ""},
        LeaseCase{"lease6_ignored",
                  NEW + "lease6 {\n  ia-na 1 {\n    option wpad \"http://v6.example/\";\n  }\n}\n",
                  "http://new.example/wpad.dat"},
        LeaseCase{"unfinished_last_block", NEW + "lease {\n  option wpad \"http://half.example/",
                  "http://new.example/wpad.dat"},
        LeaseCase{"stray_closing_braces", "}}}" + NEW + "}", "http://new.example/wpad.dat"},
        LeaseCase{"missing_value", lease_block("  option wpad;\n"), ""},
        LeaseCase{"empty_text", "", ""},
        LeaseCase{"binary_garbage", std::string("\0\xff{\"\\", 5), ""}));

}  // namespace
