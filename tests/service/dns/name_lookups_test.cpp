#include "service/dns/name_lookups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/service/support/isolated_run.h"
#include "tests/service/support/process_census.h"
#include "tests/service/support/process_status.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

long milliseconds_since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

TEST(NameLookups, ResolvesNamesAndLiteralsAndForgetsNothingAsked) {
  NameLookups lookups{Trace()};
  const auto deadline = steady_clock::now() + milliseconds(2000);
  lookups.start("localhost", NameForm::AS_GIVEN, deadline);
  lookups.start("127.0.0.1", NameForm::ABSOLUTE, deadline);
  lookups.start("LocalHost", NameForm::ABSOLUTE, deadline);  // the same host: the same lookup
  EXPECT_NE(lookups.wait("localhost").pin_text().find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(lookups.wait("127.0.0.1").pin_text(), "127.0.0.1");
  EXPECT_TRUE(lookups.wait("never.started.test").empty());
}

struct Timed {
  bool resolved;
  long milliseconds;
  bool clean;
};

// A silent DNS server costs each lookup its deadline once, however many run at once, and
// leaves nothing behind.
TEST(NameLookups, RunAtOnceAndEndAtTheirDeadlineOnASilentServer) {
  const auto run = run_isolated<Timed>(IsolatedNetwork::SILENT_DNS, [] {
    const ProcessCensus before = ProcessCensus::take();
    const auto start = steady_clock::now();
    bool resolved = false;
    {
      NameLookups lookups{Trace()};
      for (const char* name : {"wpad.a.test", "wpad.b.test", "wpad.c.test"})
        lookups.start(name, NameForm::ABSOLUTE, start + milliseconds(300));
      for (const char* name : {"wpad.a.test", "wpad.b.test", "wpad.c.test"})
        resolved = resolved || !lookups.wait(name).empty();
    }
    const long took = milliseconds_since(start);
    return Timed{resolved, took, no_child_left() && ProcessCensus::take() == before};
  });
  if (run.skipped)
    GTEST_SKIP() << "cannot make a network namespace here";
  ASSERT_TRUE(run.value);
  EXPECT_FALSE(run.value->resolved);
  EXPECT_GE(run.value->milliseconds, 250);
  EXPECT_LT(run.value->milliseconds, 700);
  EXPECT_TRUE(run.value->clean);
}

TEST(NameLookups, ARefusedLookupEndsAtOnce) {
  const auto run = run_isolated<Timed>(IsolatedNetwork::NO_DNS, [] {
    const auto start = steady_clock::now();
    NameLookups lookups{Trace()};
    lookups.start("wpad.nowhere.test", NameForm::ABSOLUTE, start + milliseconds(2000));
    const bool resolved = !lookups.wait("wpad.nowhere.test").empty();
    return Timed{resolved, milliseconds_since(start), true};
  });
  if (run.skipped)
    GTEST_SKIP() << "cannot make a network namespace here";
  ASSERT_TRUE(run.value);
  EXPECT_FALSE(run.value->resolved);
  EXPECT_LT(run.value->milliseconds, 300);
}

struct Questions {
  char asked[512];
  char found[256];
};

// An absolute name is asked once per address family, never with the search list's domain
// behind it; a name as given is. Both read the hosts file first, and an unspecified address
// there (a blocklist's sinkhole) is no address.
TEST(NameLookups, AnAbsoluteNameSkipsTheSearchListButNotTheHostsFile) {
  for (const NameForm form : {NameForm::ABSOLUTE, NameForm::AS_GIVEN}) {
    const auto run = run_isolated<Questions>(IsolatedNetwork::NXDOMAIN_DNS, [&] {
      Questions q{};
      if (!isolated_hosts_file("10.9.9.9 wpad.hosts.test\n0.0.0.0 sink.test\n:: sink6.test\n"))
        return q;
      std::string found;
      {
        NameLookups lookups{Trace()};
        const auto deadline = steady_clock::now() + milliseconds(2000);
        for (const char* name : {"wpad.corp.test", "wpad.hosts.test", "sink.test", "sink6.test"})
          lookups.start(name, form, deadline);
        for (const char* name : {"wpad.corp.test", "wpad.hosts.test", "sink.test", "sink6.test"})
          found += std::string(name) + "=" + lookups.wait(name).pin_text() + " ";
      }
      std::strncpy(q.asked, isolated_dns_questions().c_str(), sizeof q.asked - 1);
      std::strncpy(q.found, found.c_str(), sizeof q.found - 1);
      return q;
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
  NameLookups lookups{Trace()};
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

TEST(NameLookups, LookUpUnprivilegedUnderAFilter) {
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
