#include "service/query/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::string answer;
  std::string list;
  std::vector<std::string> notes;
};

// WinHTTP hands on the PROXY and HTTP entries before the first DIRECT, as written.
TEST(PacAnswer, HandsOnTheHttpProxiesBeforeTheFirstDirect) {
  const Case cases[] = {
      {"PROXY a:1; SOCKS b:2; HTTPS c:3; DIRECT; PROXY d:4",
       "a:1",
       {"SOCKS b:2 left out: WinHTTP hands on HTTP proxies only",
        "HTTPS c:3 left out: WinHTTP hands on HTTP proxies only",
        "entries after DIRECT not handed on"}},
      {"DIRECT", "", {}},
      {"", "", {}},
      {";;", "", {}},
      {"DIRECT; PROXY a:1", "", {"entries after DIRECT not handed on"}},
      {"PROXY a:1; DIRECT; PROXY b:2", "a:1", {"entries after DIRECT not handed on"}},
      {"PROXY a:1; DIRECT", "a:1", {}},
      {"PROXY p:8080", "p:8080", {}},
      {"HTTP h:80; PROXY i:81", "h:80;i:81", {}},
      {"SOCKS b:2",
       "",
       {"SOCKS b:2 left out: WinHTTP hands on HTTP proxies only",
        "a browser would use SOCKS b:2 first"}},
      {"HTTPS s:443; PROXY a:1",
       "a:1",
       {"HTTPS s:443 left out: WinHTTP hands on HTTP proxies only",
        "a browser would use HTTPS s:443 first"}},
      {"SOCKS4 f:1;socks5 v:2; DIRECT",
       "",
       {"SOCKS4 f:1 left out: WinHTTP hands on HTTP proxies only",
        "socks5 v:2 left out: WinHTTP hands on HTTP proxies only",
        "a browser would use SOCKS4 f:1 first"}},
      {"proxy a:1; Http b:2", "a:1;b:2", {}},
      {"\tPROXY\t\ta:1 \r\n;\n DIRECT ;  PROXY   b:2  ",
       "a:1",
       {"entries after DIRECT not handed on"}},
      {"FTP x:21; PROXY a:1", "a:1", {"FTP x:21 left out: not a proxy type"}},
      {"PROXY; PROXY   ; SOCKS",
       "",
       {"PROXY left out: no address", "PROXY left out: no address", "SOCKS left out: no address"}},
      {"PROXYa:1", "", {"PROXYa:1 left out: not a proxy type"}},
      {"PROXY a:1 trailing words", "a:1", {}},
      {"PROXY [::1]:3128", "[::1]:3128", {}},
      {"PROXY a:1;", "a:1", {}},
      {"PROXY u:secret@p:1",
       "u:secret@p:1",
       {"a browser would skip PROXY u:***@p:1: it holds a user name", "a browser would go DIRECT"}},
  };
  for (const Case& c : cases) {
    const PacAnswerReading reading = read_pac_answer(c.answer);
    EXPECT_EQ(reading.list, c.list) << "answer: '" << c.answer << "'";
    EXPECT_EQ(reading.notes, c.notes) << "answer: '" << c.answer << "'";
  }
}

// Browsers read host:port and skip what they cannot; WinHTTP hands it on as the script
// wrote it.
TEST(PacAnswer, SaysWhichEntriesABrowserWouldSkip) {
  const Case cases[] = {
      {"PROXY proxy_ip:port",
       "proxy_ip:port",
       {"a browser would skip PROXY proxy_ip:port: its port is not a number",
        "a browser would go DIRECT"}},
      {"PROXY p:99999; PROXY q:1",
       "p:99999;q:1",
       {"a browser would skip PROXY p:99999: its port is out of range",
        "a browser would use PROXY q:1 first"}},
      {"PROXY :80; DIRECT",
       ":80",
       {"a browser would skip PROXY :80: it has no host", "a browser would go DIRECT"}},
      {"PROXY a:b:c; SOCKS s:1",
       "a:b:c",
       {"SOCKS s:1 left out: WinHTTP hands on HTTP proxies only",
        "a browser would skip PROXY a:b:c: its host is not an address",
        "a browser would use SOCKS s:1 first"}},
      {"PROXY [::1; PROXY [::1]x",
       "[::1;[::1]x",
       {"a browser would skip PROXY [::1: its host is not an address",
        "a browser would skip PROXY [::1]x: its host is not an address",
        "a browser would go DIRECT"}},
      {"PROXY host", "host", {}},
      {"PROXY [fe80::1]", "[fe80::1]", {}},
  };
  for (const Case& c : cases) {
    const PacAnswerReading reading = read_pac_answer(c.answer);
    EXPECT_EQ(reading.list, c.list) << "answer: '" << c.answer << "'";
    EXPECT_EQ(reading.notes, c.notes) << "answer: '" << c.answer << "'";
  }
}

TEST(PacAnswer, ShowsTheScriptsTextWithItsControlsEscaped) {
  const PacAnswerReading reading = read_pac_answer("SOCKS u:pw@b\x1b[2J:2");
  ASSERT_EQ(reading.notes.size(), 1u);
  EXPECT_EQ(reading.notes[0].find('\x1b'), std::string::npos) << reading.notes[0];
  EXPECT_EQ(reading.notes[0].find("pw"), std::string::npos) << reading.notes[0];
}

TEST(PacAnswer, ReadsOnlyTheGivenBytes) {
  const std::string text = "PROXY a:1; PROXY b:2";
  EXPECT_EQ(read_pac_answer(std::string_view(text).substr(0, 12)).list, "a:1");
}

}  // namespace
