#include "service/query/answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string answer;
  std::string list;
};

TEST(PacAnswer, TurnsEntriesIntoTheServiceList) {
  const Case cases[] = {
      {"PROXY a:1; SOCKS b:2; DIRECT", "a:1;socks://b:2"},
      {"DIRECT", ""},
      {"", ""},
      {";;", ""},
      {"PROXY p:8080", "p:8080"},
      {"HTTP h:80", "h:80"},
      {"HTTPS s:443", "https://s:443"},
      {"SOCKS4 f:1080;SOCKS5 v:1081", "socks://f:1080;socks://v:1081"},
      {"proxy a:1; Https b:2; socks5 c:3", "a:1;https://b:2;socks://c:3"},
      {"\tPROXY\t\ta:1 \r\n;\n DIRECT ;  PROXY   b:2  ", "a:1;b:2"},
      {"DIRECT; PROXY a:1", "a:1"},
      {"FTP x:21; PROXY a:1; QUIC q:443", "a:1"},
      {"PROXY; PROXY   ; SOCKS", ""},
      {"PROXYa:1", ""},
      {"PROXY a:1 trailing words", "a:1"},
      {"PROXY [::1]:3128", "[::1]:3128"},
      {"PROXY a:1;", "a:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxy_list_from_pac_answer(c.answer), c.list) << "answer: '" << c.answer << "'";
  }
}

TEST(PacAnswer, ReadsOnlyTheGivenBytes) {
  const std::string text = "PROXY a:1; PROXY b:2";
  EXPECT_EQ(proxy_list_from_pac_answer(std::string_view(text).substr(0, 12)), "a:1");
}

}  // namespace
