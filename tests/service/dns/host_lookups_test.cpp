#include "service/dns/host_lookups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

#include "tests/service/dhcp/trace_capture.h"
#include "tests/service/support/isolated_run.h"
#include "tests/service/support/process_census.h"
#include "tests/service/support/process_status.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

long milliseconds_since(QueryTime start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// The addresses a lookup found, none when it found none.
std::string pins(const Result<AddressList>& found) {
  return found ? found->pin_text() : std::string();
}

TEST(HostLookups, ResolvesNamesAndLiteralsAndForgetsNothingAsked) {
  HostLookups lookups{Trace(), machine_now};
  const auto deadline = steady_clock::now() + milliseconds(2000);
  lookups.start("localhost", NameForm::AS_GIVEN, deadline);
  lookups.start("127.0.0.1", NameForm::ABSOLUTE, deadline);
  lookups.start("LocalHost", NameForm::ABSOLUTE, deadline);  // the same host: the same lookup
  EXPECT_NE(pins(lookups.wait("localhost")).find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(pins(lookups.wait("127.0.0.1")), "127.0.0.1");
  EXPECT_EQ(lookups.wait("never.started.test").reason(), "no answer from its lookup");
}

struct Timed {
  bool resolved;
  bool unanswered;  // every lookup ended without a word
  long milliseconds;
  bool clean;
};

// A silent DNS server costs each lookup its deadline once, however many run at once, and
// leaves nothing behind. Digits and dots that make no address are a name like any other,
// asked by a child under the deadline and not by this process under the resolver's own.
TEST(HostLookups, RunAtOnceAndEndAtTheirDeadlineOnASilentServer) {
  const auto run = run_isolated<Timed>(IsolatedNetwork::SILENT_DNS, [] {
    const ProcessCensus before = ProcessCensus::take();
    const auto start = steady_clock::now();
    bool resolved = false;
    bool unanswered = true;
    {
      HostLookups lookups{Trace(), machine_now};
      const char* const names[] = {"wpad.a.test", "wpad.b.test", "wpad.c.test", "999.999.999.999",
                                   "1.2.3.4.5"};
      for (const char* name : names)
        lookups.start(name, NameForm::ABSOLUTE, start + milliseconds(300));
      for (const char* name : names) {
        const Result<AddressList> found = lookups.wait(name);
        resolved = resolved || found;
        unanswered = unanswered && found.reason() == "no answer from its lookup";
      }
    }
    const long took = milliseconds_since(start);
    return Timed{resolved, unanswered, took, no_child_left() && ProcessCensus::take() == before};
  });
  if (run.skipped)
    GTEST_SKIP() << "cannot make a network namespace here";
  ASSERT_TRUE(run.value);
  EXPECT_FALSE(run.value->resolved);
  EXPECT_TRUE(run.value->unanswered);
  EXPECT_GE(run.value->milliseconds, 250);
  EXPECT_LT(run.value->milliseconds, 700);
  EXPECT_TRUE(run.value->clean);
}

TEST(HostLookups, ARefusedLookupEndsAtOnce) {
  const auto run = run_isolated<Timed>(IsolatedNetwork::NO_DNS, [] {
    const auto start = steady_clock::now();
    HostLookups lookups{Trace(), machine_now};
    lookups.start("wpad.nowhere.test", NameForm::ABSOLUTE, start + milliseconds(2000));
    const Result<AddressList> found = lookups.wait("wpad.nowhere.test");
    return Timed{bool(found), found.reason() == "no answer from its lookup",
                 milliseconds_since(start), true};
  });
  if (run.skipped)
    GTEST_SKIP() << "cannot make a network namespace here";
  ASSERT_TRUE(run.value);
  EXPECT_FALSE(run.value->resolved);
  EXPECT_FALSE(run.value->unanswered) << "a refused name has no address; its lookup answered";
  EXPECT_LT(run.value->milliseconds, 300);
}

struct Questions {
  char asked[512];
  char found[256];
};

// In an isolated child: each name looked up in form, side by side, then "name=addresses "
// for each, and the questions the name server was asked.
Questions look_up_all(std::initializer_list<const char*> names, NameForm form) {
  Questions q{};
  std::string found;
  {
    HostLookups lookups{Trace(), machine_now};
    const auto deadline = steady_clock::now() + milliseconds(2000);
    for (const char* name : names)
      lookups.start(name, form, deadline);
    for (const char* name : names)
      found += std::string(name) + "=" + pins(lookups.wait(name)) + " ";
  }
  std::strncpy(q.asked, isolated_dns_questions().c_str(), sizeof q.asked - 1);
  std::strncpy(q.found, found.c_str(), sizeof q.found - 1);
  return q;
}

struct Refusals {
  char asked[512];
  char found[512];
  char trace[2048];
};

// Only an address by inet_pton is taken as one; every other host is a name, asked of the
// name server, unless it is no DNS name at all: then nothing is asked, and the trace says
// why.
TEST(HostLookups, TakesOnlyAddressesAsAddressesAndAsksNothingForWhatIsNoName) {
  const std::string long_label(64, 'a');
  const std::string long_name =
      std::string(250, 'a').insert(50, ".").insert(100, ".").insert(150, ".").insert(200, ".");
  const std::vector<std::pair<std::string, std::string>> hosts = {
      {"10.1.2.3", "10.1.2.3"},   {"fd00::7", "[fd00::7]"}, {"0.0.0.0", ""},
      {"999.999.999.999", ""},    {"1.2.3.4.5", ""},        {"a..b.test", ""},
      {long_label + ".test", ""}, {long_name, ""},          {"bad host.test", ""},
  };
  const auto run = run_isolated<Refusals>(IsolatedNetwork::NXDOMAIN_DNS, [&] {
    Refusals r{};
    TraceCapture capture;
    std::string found;
    {
      HostLookups lookups{capture.trace(), machine_now};
      const auto deadline = steady_clock::now() + milliseconds(2000);
      for (const auto& [host, addresses] : hosts)
        lookups.start(host, NameForm::ABSOLUTE, deadline);
      for (const auto& [host, addresses] : hosts)
        found += pins(lookups.wait(host)) + ";";
    }
    std::strncpy(r.asked, isolated_dns_questions().c_str(), sizeof r.asked - 1);
    std::strncpy(r.found, found.c_str(), sizeof r.found - 1);
    std::strncpy(r.trace, capture.text().c_str(), sizeof r.trace - 1);
    return r;
  });
  if (run.skipped)
    GTEST_SKIP() << "cannot make a network namespace here";
  ASSERT_TRUE(run.value);
  std::string want;
  for (const auto& [host, addresses] : hosts)
    want += addresses + ";";
  EXPECT_EQ(std::string(run.value->found), want);
  const std::string asked = run.value->asked;
  for (const char* name : {"999.999.999.999.\n", "1.2.3.4.5.\n"})
    EXPECT_NE(asked.find(name), std::string::npos) << asked;
  EXPECT_EQ(asked.find("10.1.2.3"), std::string::npos) << asked;
  EXPECT_EQ(asked.find("a..b"), std::string::npos) << asked;
  EXPECT_EQ(asked.find(long_label), std::string::npos) << asked;
  EXPECT_EQ(asked.find("bad"), std::string::npos) << asked;
  EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), 4) << asked;
  const std::string trace = run.value->trace;
  const std::string refused = "\": not looked up, not a DNS name: ";
  const std::vector<std::string> reasons = {
      "\"a..b.test" + refused + "an empty label",
      "\"" + long_label + ".test" + refused + "a label over 63 bytes",
      "\"" + long_name + refused + "over 253 bytes",
      "\"bad host.test" + refused + "holds 0x20",
  };
  for (const std::string& why : reasons)
    EXPECT_NE(trace.find(why), std::string::npos) << why << "\n" << trace;
}

// The hosts line is the service's own, whatever nsswitch.conf says: a line that leaves
// out the hosts file or DNS still finds the name in both, and a module the line names
// besides is never loaded.
TEST(HostLookups, LookUpInTheHostsFileAndDnsWhateverNsswitchSays) {
  for (const char* line : {"hosts: dns\n", "hosts: files\n", "hosts: no_such_module\n"}) {
    const auto run = run_isolated<Questions>(IsolatedNetwork::NXDOMAIN_DNS, [&] {
      if (!isolated_hosts_file("10.9.9.9 wpad.hosts.test\n") || !isolated_nsswitch_file(line))
        return Questions{};
      return look_up_all({"wpad.hosts.test", "wpad.dns.test"}, NameForm::ABSOLUTE);
    });
    if (run.skipped)
      GTEST_SKIP() << "cannot make a network namespace here";
    ASSERT_TRUE(run.value) << line;
    EXPECT_EQ(std::string(run.value->found), "wpad.hosts.test=10.9.9.9 wpad.dns.test= ") << line;
    EXPECT_EQ(std::string(run.value->asked), "wpad.dns.test.\nwpad.dns.test.\n") << line;
  }
}

// An absolute name is asked once per address family, never with the search list's domain
// behind it; a name as given is. Both read the hosts file first, and an unspecified address
// there (a blocklist's sinkhole) is no address.
TEST(HostLookups, AnAbsoluteNameSkipsTheSearchListButNotTheHostsFile) {
  for (const NameForm form : {NameForm::ABSOLUTE, NameForm::AS_GIVEN}) {
    const auto run = run_isolated<Questions>(IsolatedNetwork::NXDOMAIN_DNS, [&] {
      if (!isolated_hosts_file("10.9.9.9 wpad.hosts.test\n0.0.0.0 sink.test\n:: sink6.test\n"))
        return Questions{};
      return look_up_all({"wpad.corp.test", "wpad.hosts.test", "sink.test", "sink6.test"}, form);
    });
    if (run.skipped)
      GTEST_SKIP() << "cannot make a network namespace here";
    ASSERT_TRUE(run.value);
    const std::string asked = run.value->asked;
    EXPECT_EQ(std::string(run.value->found),
              "wpad.corp.test= wpad.hosts.test=10.9.9.9 sink.test= sink6.test= ");
    if (form == NameForm::ABSOLUTE) {
      EXPECT_EQ(asked, "wpad.corp.test.\nwpad.corp.test.\n") << "one A, one AAAA";
    } else {
      EXPECT_NE(asked.find("wpad.corp.test.\n"), std::string::npos) << asked;
      EXPECT_NE(asked.find("wpad.corp.test.search.test.\n"), std::string::npos) << asked;
    }
  }
}

// The lookup child caught at its work, waiting on a name server that never answers:
// unprivileged, no capability, no_new_privs and a filter.
IsolatedText lookup_under_a_filter() {
  HostLookups lookups{Trace(), machine_now};
  lookups.start("wpad.silent.test", NameForm::ABSOLUTE, steady_clock::now() + milliseconds(300));
  std::string mismatch = "no confined lookup child seen";
  for (int i = 0; i < 200 && mismatch == "no confined lookup child seen"; ++i) {
    std::this_thread::sleep_for(milliseconds(1));
    for (const pid_t child : children_of_this_thread()) {
      if (ConfinementFields::of(child).seccomp == "2")
        mismatch = confinement_mismatch(child);
    }
  }
  return IsolatedText::of(mismatch);
}

TEST(HostLookups, LookUpUnprivilegedUnderAFilter) {
  const auto run = run_isolated<IsolatedText>(IsolatedNetwork::SILENT_DNS, [] {
    std::string report = lookup_under_a_filter().str() + "\n";
    const auto as_user = run_as_nobody<IsolatedText>(lookup_under_a_filter);
    report += as_user.value ? as_user.value->str() : "no answer as a user";
    return IsolatedText::of(report);
  });
  if (run.skipped)
    GTEST_SKIP() << "cannot make a network namespace here";
  ASSERT_TRUE(run.value);
  EXPECT_EQ(run.value->str(), "\n");
}

}  // namespace
