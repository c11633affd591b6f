#include "proxy/proxy_url.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct EntryCase {
  std::string entry;
  ProxyProtocol protocol;
  const char* user;
  const char* passwd;
  std::string host;
  int port;
  const char* path;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << '"' << c.entry << '"';
}

class ParseProxyUrl : public testing::TestWithParam<EntryCase> {};

TEST_P(ParseProxyUrl, SplitsEntry) {
  const EntryCase& c = GetParam();
  ProxyUrl url;
  std::memset(&url, 0x5A, sizeof url);  // the parser must write every field itself
  const std::string before = c.entry;
  parse_proxy_url(c.entry.c_str(), url);
  EXPECT_EQ(url.protocol, c.protocol);
  EXPECT_STREQ(url.user, c.user);
  EXPECT_STREQ(url.passwd, c.passwd);
  EXPECT_EQ(std::string(url.host), c.host);
  EXPECT_EQ(url.port, c.port);
  EXPECT_STREQ(url.path, c.path);
  EXPECT_EQ(c.entry, before) << "the caller's text must stay unchanged";
}

const std::string LETTERS_300(300, 'a');
const std::string LETTERS_252(252, 'b');

INSTANTIATE_TEST_SUITE_P(
    Entries, ParseProxyUrl,
    testing::Values(
        EntryCase{"proxy:8080", 0, "", "", "proxy", 8080, ""},
        EntryCase{"h", 0, "", "", "h", 80, ""}, EntryCase{":", 0, "", "", "", 0, ""},
        EntryCase{"http://h", 1, "", "", "h", 80, ""},
        EntryCase{"https://h", 2, "", "", "h", 443, ""},
        EntryCase{"socks://h", 3, "", "", "h", 80, ""},
        EntryCase{"https://", 2, "", "", "", 443, ""},
        EntryCase{"http://u:p@h:3128/x", 1, "u", "p", "h", 3128, "x"},
        EntryCase{"http://user@h:8080", 1, "user", "", "h", 8080, ""},
        EntryCase{"socks://u@h", 3, "u", "", "h", 80, ""},
        EntryCase{"http://u:p:q@h", 1, "u", "p:q", "h", 80, ""},
        EntryCase{"http://h/path:99", 1, "", "", "h", 80, "path:99"},
        EntryCase{"http://h/a/b", 1, "", "", "h", 80, "a/b"},
        EntryCase{"https://h:8443/", 2, "", "", "h", 8443, ""},
        EntryCase{"http://h:80abc", 1, "", "", "h", 80, ""},
        EntryCase{"http://h:", 1, "", "", "h", 0, ""},
        EntryCase{"http://h:+12", 1, "", "", "h", 12, ""},
        EntryCase{"http://h:0x10", 1, "", "", "h", 0, ""},
        EntryCase{"http://h:-5", 1, "", "", "h", -5, ""},
        EntryCase{"http://h:99999999999", 1, "", "", "h", 2147483647, ""},
        EntryCase{"http://h:-99999999999", 1, "", "", "h", -2147483648, ""},
        EntryCase{"http=h:80", 0, "", "", "http=h", 80, ""},
        EntryCase{"HTTP://h", 0, "", "", "HTTP", 0, "/h"},
        EntryCase{"socks5://h", 0, "", "", "socks5", 0, "/h"},
        EntryCase{"http://a@b@c:1/d@e", 1, "a", "", "b@c", 1, "d@e"},
        EntryCase{"h/x@y:5", 0, "h/x", "", "y", 5, ""},
        // Bracketed IPv6 literals keep their colons.
        EntryCase{"http://[::1]:8080", 1, "", "", "[::1]", 8080, ""},
        EntryCase{"[2001:db8::1]", 0, "", "", "[2001:db8::1]", 80, ""},
        EntryCase{"https://u:p@[fe80::1]:8443/x", 2, "u", "p", "[fe80::1]", 8443, "x"},
        EntryCase{"http://[::1", 1, "", "", "[", 0, ""},
        // Edges: empty entry, cuts of the 256-byte working copy, white space before digits.
        EntryCase{"", 0, "", "", "", 80, ""},
        EntryCase{"http://" + LETTERS_300, 1, "", "", LETTERS_300.substr(0, 255), 80, ""},
        EntryCase{"socks://" + LETTERS_252 + ":1234", 3, "", "", LETTERS_252, 12, ""},
        EntryCase{"h:\t81", 0, "", "", "h", 81, ""}, EntryCase{"a:1\tb:2", 0, "", "", "a", 1, ""}));

TEST(CopyBounded, CutsAtSizeAndReturnsFullLength) {
  char dst[4];
  std::memset(dst, 'x', sizeof dst);
  EXPECT_EQ(copy_bounded(dst, "abcdef", sizeof dst), 6u);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(copy_bounded(dst, "ab", sizeof dst), 2u);
  EXPECT_STREQ(dst, "ab");
  EXPECT_EQ(copy_bounded(dst, "abcdef", 1), 6u);
  EXPECT_STREQ(dst, "");
}

TEST(FirstProxyEntry, CutsAtFirstSemicolonOrBlank) {
  const struct {
    const char* list;
    const char* first;
  } cases[] = {
      {"a:1;b:2", "a:1"}, {"a:1 b:2", "a:1"},       {"a:1; b:2", "a:1"}, {"a b;c", "a"},
      {"a:1", "a:1"},     {"a:1\tb:2", "a:1\tb:2"}, {";a:1", ""},        {" a:1", ""},
  };
  for (const auto& c : cases) {
    std::string list = c.list;
    first_proxy_entry(list);
    EXPECT_EQ(list, c.first) << "list '" << c.list << "'";
  }
}

}  // namespace
