// The trace says where the machine's DNS domain was looked for and what each place gave:
// without a domain there is no wpad name to ask, and a bare "no candidate" hides why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "service/dns/dns_step.h"
#include "service/dns/domain.h"
#include "tests/service/dhcp/trace_capture.h"

namespace {

// A file that exists for one test, or, without a text, the path given, which does not.
class TempFile {
 public:
  // A null text and an empty one differ: null leaves the path pointing at nothing, while an empty
  // string still creates a file, of zero bytes.
  TempFile(const std::optional<std::string>& text, const std::string& missing_path) {
    if (!text) {
      path_ = missing_path;
      return;
    }
    // A writable array, since mkstemp replaces the six X's in place; the path is therefore copied
    // from it only after the call.
    char name[] = "/tmp/proxyscout-dns-XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    if (fd >= 0) {
      (void)!write(fd, text->data(), text->size());
      close(fd);
    }
  }
  ~TempFile() {
    // Removes only what the constructor made under /tmp/. The missing paths used here start with
    // /nonexistent/, so they are left alone.
    if (path_.starts_with("/tmp/"))
      std::remove(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The trace's lines without their "proxyscout-trace +T ms " heads; HOSTS and RESOLV stand
// for the two files' paths.
std::vector<std::string> events(const std::string& trace, const std::string& hosts,
                                const std::string& resolv) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < trace.size()) {
    // On a last line without a newline, end is npos: substr then cuts the huge count to what is
    // left, and the next statement moves at to the end of the trace to stop the loop.
    const std::size_t end = trace.find('\n', at);
    std::string line = trace.substr(at, end - at);
    at = end == std::string::npos ? trace.size() : end + 1;
    // Drops the head through " ms ", whose four characters are the + 4. The elapsed time differs
    // from run to run, so no exact comparison could hold with it.
    line.erase(0, line.find(" ms ") + 4);
    for (const auto& [path, name] : {std::pair{hosts, "HOSTS"}, std::pair{resolv, "RESOLV"}}) {
      for (std::size_t p; (p = line.find(path)) != std::string::npos;)
        line.replace(p, path.size(), name);
    }
    out.push_back(line);
  }
  return out;
}

// One machine setup and its outcome. A null hosts or resolv_conf means the file does not exist,
// which the trace must tell as "not read", apart from a file read without result.
struct DomainCase {
  const char* name;
  std::string hostname;
  std::optional<std::string> hosts;
  std::optional<std::string> resolv_conf;
  // The whole trace in order, so an extra line fails the case as much as a missing one.
  std::vector<std::string> expected_events;
  std::size_t expected_urls;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a failing case by its
// name.
void PrintTo(const DomainCase& c, std::ostream* os) {
  *os << c.name;
}

class DomainTrace : public testing::TestWithParam<DomainCase> {};

TEST_P(DomainTrace, SaysWhereTheDomainWasLookedFor) {
  const DomainCase& c = GetParam();
  const TempFile hosts(c.hosts, "/nonexistent/proxyscout-hosts");
  const TempFile resolv(c.resolv_conf, "/nonexistent/proxyscout-resolv.conf");
  const TraceCapture capture;
  // Only wpad_urls_of gets the trace, so what the domain search found must reach the trace through
  // the value passed between the two calls.
  const std::vector<std::string> urls =
      wpad_urls_of(machine_dns_domains(c.hostname, hosts.path(), resolv.path()), capture.trace());
  EXPECT_EQ(events(capture.text(), hosts.path(), resolv.path()), c.expected_events);
  EXPECT_EQ(urls.size(), c.expected_urls);
}

// The first name after an address is the canonical one and the rest are aliases: "pc" leads to
// pc.hosts.example, and so to the domain hosts.example.
const std::string DEBIAN_HOSTS = "127.0.0.1 localhost\n127.0.1.1 pc.hosts.example pc\n";

// The lambda at the end turns each case's name into part of the test's name, so names must be
// unique and hold only letters, digits and underscores. The URL count can exceed the domains
// traced: from_the_hosts_file names hosts.example alone but expects two URLs, as the search list
// holds resolv.example too.
INSTANTIATE_TEST_SUITE_P(
    Places, DomainTrace,
    testing::Values(
        DomainCase{"no_domain_anywhere",
                   "pc",
                   "127.0.0.1 localhost\n",
                   "nameserver 10.0.0.1\n",
                   {"dns no DNS domain: hostname \"pc\" has no dot; HOSTS: no line for \"pc\"; "
                    "RESOLV: no search or domain line"},
                   0},
        DomainCase{"hosts_line_without_domain",
                   "pc",
                   "127.0.1.1 pc\n",
                   "search .\n",
                   {"dns no DNS domain: hostname \"pc\" has no dot; HOSTS: canonical name "
                    "\"pc\" has no dot; RESOLV: no search or domain line"},
                   0},
        DomainCase{"neither_file_read",
                   "pc.",
                   std::nullopt,
                   std::nullopt,
                   {"dns no DNS domain: hostname \"pc.\" has no domain after its dot; HOSTS: "
                    "not read; RESOLV: not read"},
                   0},
        DomainCase{"no_host_name",
                   "",
                   DEBIAN_HOSTS,
                   "nameserver 10.0.0.1\n",
                   {"dns no DNS domain: no hostname; RESOLV: no search or domain line"},
                   0},
        DomainCase{"from_the_host_name",
                   "pc.name.example",
                   DEBIAN_HOSTS,
                   std::nullopt,
                   {"dns domain \"name.example\": hostname \"pc.name.example\""},
                   1},
        DomainCase{"from_the_hosts_file",
                   "pc",
                   DEBIAN_HOSTS,
                   "search resolv.example\n",
                   {"dns domain \"hosts.example\": hostname \"pc\" has no dot; HOSTS: "
                    "canonical name \"pc.hosts.example\""},
                   2},
        DomainCase{"from_the_search_list",
                   "pc",
                   std::nullopt,
                   "domain resolv.example\n",
                   {"dns domain \"resolv.example\": hostname \"pc\" has no dot; HOSTS: not "
                    "read; RESOLV: first search domain \"resolv.example\""},
                   1},
        DomainCase{"only_public_suffixes",
                   "pc.com",
                   std::nullopt,
                   "search co.uk com\n",
                   {"dns domain \"com\": hostname \"pc.com\"",
                    "dns no wpad name under \"com\", \"co.uk\": each is a public suffix or no "
                    "DNS name"},
                   0}),
    [](const testing::TestParamInfo<DomainCase>& info) { return info.param.name; });

}  // namespace
