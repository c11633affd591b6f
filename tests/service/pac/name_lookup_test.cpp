#include "service/pac/name_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "tests/service/support/isolated_run.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Lookups {
  char found[256];
  char asked[512];
};

// In an isolated child: "name=addresses " for each name as a script's lookup gives it, and
// the questions the name server was asked.
Lookups resolve_all(std::initializer_list<const char*> names) {
  Lookups out{};
  PacNameLookup lookup(steady_clock::now() + milliseconds(2000), Trace(), machine_now);
  std::string found;
  for (const char* name : names)
    found += std::string(name) + "=" + lookup.resolve(name).script_text() + " ";
  std::strncpy(out.found, found.c_str(), sizeof out.found - 1);
  std::strncpy(out.asked, isolated_dns_questions().c_str(), sizeof out.asked - 1);
  return out;
}

// A script's names resolve as the system resolver has them: the hosts file first, the
// search list behind a short name, and a sinkhole's 0.0.0.0 is no address.
TEST(PacNameLookup, ResolvesAsTheSystemResolverDoes) {
  const auto run = run_isolated<Lookups>(IsolatedNetwork::NXDOMAIN_DNS, [] {
    if (!isolated_hosts_file("10.9.9.8 hostsonly.test\n0.0.0.0 sink.test\n"))
      return Lookups{};
    return resolve_all({"hostsonly.test", "sink.test", "host1"});
  });
  if (run.skipped)
    GTEST_SKIP() << "cannot make a network namespace here";
  ASSERT_TRUE(run.value);
  EXPECT_EQ(std::string(run.value->found), "hostsonly.test=10.9.9.8 sink.test= host1= ");
  EXPECT_NE(std::string(run.value->asked).find("host1.search.test.\n"), std::string::npos)
      << run.value->asked;
}

// Unlike the service's own lookups of the candidates' hosts, a script's follow the name
// service switch as it is, as a browser's dnsResolve() does: a hosts line without the
// hosts file does not read it, one without DNS asks no name server.
TEST(PacNameLookup, FollowsTheNameServiceSwitchAsItIs) {
  const std::pair<const char*, const char*> lines[] = {
      {"hosts: dns\n", "hostsonly.test= named.test= "},
      {"hosts: files\n", "hostsonly.test=10.9.9.8 named.test= "},
  };
  for (const auto& [line, want] : lines) {
    const auto run = run_isolated<Lookups>(IsolatedNetwork::NXDOMAIN_DNS, [&] {
      if (!isolated_hosts_file("10.9.9.8 hostsonly.test\n") || !isolated_nsswitch_file(line))
        return Lookups{};
      return resolve_all({"hostsonly.test", "named.test"});
    });
    if (run.skipped)
      GTEST_SKIP() << "cannot make a network namespace here";
    ASSERT_TRUE(run.value) << line;
    EXPECT_EQ(std::string(run.value->found), want) << line;
    const bool asked_dns = std::string(run.value->asked).find("named.test.") != std::string::npos;
    EXPECT_EQ(asked_dns, std::string(line) == "hosts: dns\n") << line << run.value->asked;
  }
}

}  // namespace
