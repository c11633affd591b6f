#include "service/dns/candidates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "service/dns/dns_step.h"
#include "service/dns/domain.h"

namespace {

// What the machine's DNS step gives for a host name and the two files.
std::vector<std::string> urls_for(std::string_view hostname, const std::string& hosts,
                                  const std::string& resolv_conf) {
  const MachineDomains domains = machine_dns_domains(hostname, hosts, resolv_conf);
  return wpad_candidates(domains.domain.value_or(std::string()), domains.search_list);
}

using Urls = std::vector<std::string>;

std::string wpad(const std::string& d) {
  return "http://wpad." + d + "/wpad.dat";
}

struct CandidateCase {
  std::string domain;
  std::vector<std::string> search_list;
  Urls expected;
};

void PrintTo(const CandidateCase& c, std::ostream* os) {
  *os << '"' << c.domain << '"';
  for (const std::string& d : c.search_list)
    *os << " \"" << d << '"';
}

class WpadCandidates : public testing::TestWithParam<CandidateCase> {};

TEST_P(WpadCandidates, DevolveToTheRegistrableDomainThenTheSearchList) {
  EXPECT_EQ(wpad_candidates(GetParam().domain, GetParam().search_list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Domains, WpadCandidates,
    testing::Values(
        CandidateCase{"a.b.example.com",
                      {},
                      {wpad("a.b.example.com"), wpad("b.example.com"), wpad("example.com")}},
        CandidateCase{"A.B.Example.COM.",
                      {},
                      {wpad("a.b.example.com"), wpad("b.example.com"), wpad("example.com")}},
        CandidateCase{"example.com", {}, {wpad("example.com")}},
        CandidateCase{"dev.x.co.uk", {}, {wpad("dev.x.co.uk"), wpad("x.co.uk")}},
        CandidateCase{"x.co.uk", {}, {wpad("x.co.uk")}},
        CandidateCase{
            "lab_1.corp-2.example.org",
            {},
            {wpad("lab_1.corp-2.example.org"), wpad("corp-2.example.org"), wpad("example.org")}},
        CandidateCase{"eng.someone.github.io",
                      {},
                      {wpad("eng.someone.github.io"), wpad("someone.github.io")}},
        // A listed suffix, of ICANN's part or the private one, is never asked under.
        CandidateCase{"co.uk", {}, {}}, CandidateCase{"uk", {}, {}}, CandidateCase{"com", {}, {}},
        CandidateCase{"github.io", {}, {}},
        // An unlisted single label is a private domain: only the default rule made it a suffix.
        CandidateCase{"corp", {}, {wpad("corp")}}, CandidateCase{"Corp.", {}, {wpad("corp")}},
        CandidateCase{"eng.corp", {}, {wpad("eng.corp")}},
        // The search list after the devolved domain, in its order, each name once.
        CandidateCase{"corp.example",
                      {"corp.example", "other.example", "a.b.example.com"},
                      {wpad("corp.example"), wpad("other.example"), wpad("a.b.example.com")}},
        CandidateCase{"b.example.com",
                      {"other.example", "EXAMPLE.com.", "b.example.com"},
                      {wpad("b.example.com"), wpad("example.com"), wpad("other.example")}},
        CandidateCase{
            "", {"corp", "com", "co.uk", "x..y", "ok.example"}, {wpad("corp"), wpad("ok.example")}},
        CandidateCase{"com", {"corp.example"}, {wpad("corp.example")}}, CandidateCase{"", {}, {}},
        CandidateCase{".", {}, {}}, CandidateCase{"example.com..", {}, {}},
        CandidateCase{"a..example.com", {}, {}}, CandidateCase{".example.com", {}, {}},
        CandidateCase{"a b.example.com", {}, {}}, CandidateCase{"a/b.example.com", {}, {}},
        CandidateCase{"*.example.com", {}, {}}, CandidateCase{"caf\xc3\xa9.example.com", {}, {}}));

TEST(HostsCanonicalName, FirstLineNamingTheHostGivesItsCanonicalName) {
  const std::string hosts =
      "127.0.0.1\tlocalhost\n"
      "# 10.0.0.9 box.commented.example box\n"
      "127.0.1.1  box.lab.example   box  # Debian's own line\n"
      "10.0.0.2   box.other.example box\n"
      "::1 ip6-localhost\n";
  EXPECT_EQ(hosts_canonical_name(hosts, "box"), "box.lab.example");
  EXPECT_EQ(hosts_canonical_name(hosts, "BOX"), "box.lab.example");
  EXPECT_EQ(hosts_canonical_name(hosts, "box.lab.example"), "box.lab.example");
  EXPECT_EQ(hosts_canonical_name(hosts, "bo"), std::nullopt);
  EXPECT_EQ(hosts_canonical_name(hosts, "127.0.1.1"), std::nullopt) << "the address is no name";
  EXPECT_EQ(hosts_canonical_name(hosts, ""), std::nullopt);
}

TEST(ResolvConfSearchList, LastDomainOrSearchLineWins) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nameserver 10.0.0.1\ndomain lab.example\n", {"lab.example"}},
      {"search one.example two.example\n", {"one.example", "two.example"}},
      {"domain a.example\nsearch b.example c.example\n", {"b.example", "c.example"}},
      {"search b.example c.example\ndomain a.example other.example\n", {"a.example"}},
      {"search b.example\n# domain x.example\n; domain y.example\n", {"b.example"}},
      {"search a.example . a.example b.example\n", {"a.example", "b.example"}},
      {"search\n", {}},
      {"search .\n", {}},
      {"domainx a.example\n", {}},
      {"  search\tpadded.example  other.example \r\n", {"padded.example", "other.example"}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolv_conf_search_list(c.text), c.expected) << c.text;
}

// A file that exists for one test.
class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    char name[] = "/tmp/proxyscout-dns-XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    if (fd >= 0) {
      (void)!write(fd, text.data(), text.size());
      close(fd);
    }
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(DnsWpadUrls, HostNameThenHostsThenResolverThenTheSearchList) {
  const TempFile hosts("127.0.1.1 box.hosts.example box\n");
  const TempFile resolv("search resolv.example other.example\n");
  const std::string missing = "/nonexistent/proxyscout";
  EXPECT_EQ(urls_for("box.name.example", hosts.path(), resolv.path()),
            (Urls{wpad("name.example"), wpad("resolv.example"), wpad("other.example")}));
  EXPECT_EQ(urls_for("box", hosts.path(), resolv.path()),
            (Urls{wpad("hosts.example"), wpad("resolv.example"), wpad("other.example")}));
  EXPECT_EQ(urls_for("other", hosts.path(), resolv.path()),
            (Urls{wpad("resolv.example"), wpad("other.example")}));
  EXPECT_EQ(urls_for("box", missing, resolv.path()),
            (Urls{wpad("resolv.example"), wpad("other.example")}));
  EXPECT_EQ(urls_for("box", missing, missing), Urls{});
  EXPECT_EQ(urls_for("box.co.uk", missing, missing), Urls{}) << "a suffix as domain";
}

// A browser asks "wpad" through the search list, or under the domain when there is none; the
// devolved names outside it are WinHTTP's alone.
TEST(DnsWpadUrls, MarksTheNamesABrowserWouldNotAsk) {
  struct Case {
    std::string domain;
    std::vector<std::string> search_list;
    std::vector<bool> asked;
  };
  const Case cases[] = {
      {"a.corp.example", {"a.corp.example", "other.example"}, {true, false, true}},
      {"a.corp.example", {}, {true, false}},
      {"a.corp.example", {"corp.example."}, {false, true}},
      {"A.Corp.Example", {"a.corp.example"}, {true, false}},
  };
  for (const Case& c : cases) {
    const std::vector<DiscoveredUrl> found =
        with_browser_view(wpad_candidates(c.domain, c.search_list), c.domain, c.search_list);
    std::vector<bool> asked;
    for (const DiscoveredUrl& f : found) {
      asked.push_back(f.browser_asks);
      EXPECT_EQ(f.origin, "DNS");
    }
    EXPECT_EQ(asked, c.asked) << c.domain;
  }
}

}  // namespace
