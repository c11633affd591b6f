#include "service/query/decider.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/common/limits.h"
#include "service/query/error_codes.h"

namespace {

using std::chrono::milliseconds;

// Time moves only when a fake step says it took some.
QueryTime fake_now;
QueryTime read_fake_clock() {
  return fake_now;
}
const QueryTime START = QueryTime() + std::chrono::hours(1);

// What the steps were asked, in order, and the deadlines they were given, as offsets from
// the query's start.
struct Record {
  std::vector<std::string> calls;
  std::map<std::string, milliseconds> deadlines;

  void note(const std::string& call, QueryTime deadline) {
    calls.push_back(call);
    deadlines[call] = std::chrono::duration_cast<milliseconds>(deadline - START);
  }
};

struct FakeSources : CandidateSource {
  Record& record;
  std::vector<std::string> dhcp, dns;
  milliseconds dhcp_takes{0};
  explicit FakeSources(Record& r) : record(r) {}
  std::vector<std::string> dhcp_urls(QueryTime deadline, const Trace&) override {
    record.note("dhcp", deadline);
    fake_now += dhcp_takes;
    return dhcp;
  }
  std::vector<std::string> dns_urls(const Trace&) override {
    record.calls.push_back("dns");
    return dns;
  }
};

struct FakeResolver : NameResolver {
  Record& record;
  std::map<std::string, std::string> addresses;  // hosts that resolve
  explicit FakeResolver(Record& r) : record(r) {}
  void start(const std::string& host, NameForm form, QueryTime deadline) override {
    record.note("start " + host + (form == NameForm::ABSOLUTE ? "." : ""), deadline);
  }
  std::set<std::string> unanswered;  // hosts whose lookup ends without a word
  AddressList wait(const std::string& host) override {
    record.calls.push_back("wait " + host);
    return addresses.count(host) ? AddressList{{addresses[host]}} : AddressList{};
  }
  bool answered(const std::string& host) const override { return !unanswered.count(host); }
};

struct FakeFetcher : ScriptFetcher {
  Record& record;
  std::map<std::string, std::string> scripts;  // URLs that download
  milliseconds takes{0};
  explicit FakeFetcher(Record& r) : record(r) {}
  void prepare() override { record.calls.push_back("load fetcher"); }
  std::set<std::string> logon_refused;  // URLs whose server asks for a log-on not given
  ScriptDownload fetch(const std::string& url, const AddressList& addresses,
                       QueryTime deadline) override {
    record.note("fetch " + url + " " + addresses.pin_text(), deadline);
    fake_now += takes;
    if (logon_refused.count(url))
      return ScriptDownload::failed(DownloadFailure::logon);
    if (!scripts.count(url))
      return ScriptDownload::failed(DownloadFailure::no_script);
    return ScriptDownload::of(scripts[url]);
  }
  void abandon() override { record.calls.push_back("abandon fetcher"); }
};

struct FakeEvaluator : ScriptEvaluator {
  Record& record;
  std::map<std::string, std::string> answers;  // scripts that answer
  explicit FakeEvaluator(Record& r) : record(r) {}
  void prepare() override { record.calls.push_back("prepare engine"); }
  std::optional<std::string> evaluate(const std::string& script, const std::string& url,
                                      QueryTime deadline) override {
    record.note("evaluate " + script + " for " + url, deadline);
    if (!answers.count(script))
      return std::nullopt;
    return answers[script];
  }
};

class Decider : public testing::Test {
 protected:
  void SetUp() override {
    fake_now = START;
    resolver.addresses = {
        {"pac.corp.test", "10.0.0.5"}, {"wpad.corp.test", "10.0.0.6"}, {"wpad.test", "10.0.0.7"}};
  }

  ProxyAnswer run(bool dhcp, bool dns, const std::string& config_url = "",
                  milliseconds budget = QUERY_BUDGET, const Trace& trace = Trace()) {
    const QuerySteps steps{sources, resolver, fetcher, evaluator, read_fake_clock};
    return find_proxy_for_url({"http://probe.test/", dhcp, dns, config_url}, steps,
                              QueryBudget(START, budget), trace);
  }

  Record record;
  FakeSources sources{record};
  FakeResolver resolver{record};
  FakeFetcher fetcher{record};
  FakeEvaluator evaluator{record};
};

const std::string DHCP_URL = "http://pac.corp.test/wpad.dat";
const std::string NEAR_URL = "http://wpad.corp.test/wpad.dat";
const std::string FAR_URL = "http://wpad.test/wpad.dat";

TEST_F(Decider, LooksUpEveryCandidateFirstAndTakesDhcpsScript) {
  sources.dhcp = {DHCP_URL};
  sources.dns = {NEAR_URL, FAR_URL};
  fetcher.scripts[DHCP_URL] = "dhcp script";
  evaluator.answers["dhcp script"] = "PROXY a:1; SOCKS b:2; DIRECT";
  const ProxyAnswer answer = run(true, true);
  EXPECT_EQ(answer.error, ERROR_SUCCESS);
  EXPECT_EQ(answer.list, "a:1;socks://b:2");
  const std::vector<std::string> expected = {
      "load fetcher",
      "prepare engine",
      "dns",
      "start wpad.corp.test.",
      "start wpad.test.",
      "dhcp",
      "start pac.corp.test",
      "wait pac.corp.test",
      "fetch " + DHCP_URL + " 10.0.0.5",
      "abandon fetcher",
      "evaluate dhcp script for http://probe.test/",
  };
  EXPECT_EQ(record.calls, expected);
}

TEST_F(Decider, FallsThroughToTheNextCandidateInOrder) {
  sources.dhcp = {"http://gone.corp.test/x.pac", DHCP_URL, "no url"};
  sources.dns = {NEAR_URL, FAR_URL};
  fetcher.scripts[FAR_URL] = "far script";
  fetcher.scripts["http://config.test/p.pac"] = "config script";
  evaluator.answers["far script"] = "PROXY far:1";
  resolver.addresses["config.test"] = "10.0.0.8";
  const ProxyAnswer answer = run(true, true, "http://config.test/p.pac");
  EXPECT_EQ(answer.list, "far:1");
  std::vector<std::string> fetched;
  for (const std::string& call : record.calls) {
    if (call.rfind("fetch ", 0) == 0 || call.rfind("wait ", 0) == 0)
      fetched.push_back(call);
  }
  const std::vector<std::string> expected = {
      "wait gone.corp.test",
      "wait pac.corp.test",
      "fetch " + DHCP_URL + " 10.0.0.5",
      "wait wpad.corp.test",
      "fetch " + NEAR_URL + " 10.0.0.6",
      "wait wpad.test",
      "fetch " + FAR_URL + " 10.0.0.7",
  };
  EXPECT_EQ(fetched, expected);
}

TEST_F(Decider, AsksOnlyTheSourcesTheCallerAllows) {
  sources.dhcp = {DHCP_URL};
  sources.dns = {NEAR_URL};
  fetcher.scripts[DHCP_URL] = fetcher.scripts[NEAR_URL] = "script";
  evaluator.answers["script"] = "DIRECT";
  struct Case {
    bool dhcp, dns;
    std::string config;
    bool asks_dhcp, asks_dns;
  };
  const Case cases[] = {
      {true, false, "", true, false},
      {false, true, "", false, true},
      {false, false, NEAR_URL, false, false},
  };
  for (const Case& c : cases) {
    record.calls.clear();
    EXPECT_EQ(run(c.dhcp, c.dns, c.config).error, ERROR_SUCCESS);
    const auto asked = [&](const char* source) {
      return std::find(record.calls.begin(), record.calls.end(), source) != record.calls.end();
    };
    EXPECT_EQ(asked("dhcp"), c.asks_dhcp) << c.dhcp << c.dns << c.config;
    EXPECT_EQ(asked("dns"), c.asks_dns) << c.dhcp << c.dns << c.config;
  }
}

// Each failure ends in the number the platform gives for it.
TEST_F(Decider, TellsWhyItFailed) {
  struct Case {
    const char* what;
    std::vector<std::string> dns;
    bool dns_allowed;
    std::map<std::string, std::string> scripts, answers;
    DWORD error;
  };
  const Case cases[] = {
      {"no source allowed", {NEAR_URL}, false, {}, {}, ERROR_WINHTTP_AUTODETECTION_FAILED},
      {"no candidate", {}, true, {}, {}, ERROR_WINHTTP_AUTODETECTION_FAILED},
      {"nothing downloads",
       {NEAR_URL, FAR_URL},
       true,
       {},
       {},
       ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT},
      {"the script fails",
       {NEAR_URL},
       true,
       {{NEAR_URL, "bad"}},
       {},
       ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT},
      // The first script decides, even when it then fails.
      {"the first script fails",
       {NEAR_URL, FAR_URL},
       true,
       {{NEAR_URL, "bad"}, {FAR_URL, "good"}},
       {{"good", "PROXY x:1"}},
       ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT},
  };
  for (const Case& c : cases) {
    sources.dns = c.dns;
    fetcher.scripts = c.scripts;
    evaluator.answers = c.answers;
    EXPECT_EQ(run(false, c.dns_allowed).error, c.error) << c.what;
  }
}

// A server that asks for a log-on not given is ERROR_WINHTTP_LOGIN_FAILURE, not a download
// that failed; another candidate's script still counts.
TEST_F(Decider, TellsALogOnRefusedFromAFailedDownload) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> scripts;
    DWORD error;
  };
  const Case cases[] = {
      {"only the log-on is refused", {}, ERROR_WINHTTP_LOGIN_FAILURE},
      {"the next candidate downloads", {{FAR_URL, "good"}}, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    sources.dns = {NEAR_URL, FAR_URL};
    fetcher.logon_refused = {NEAR_URL};
    fetcher.scripts = c.scripts;
    evaluator.answers = {{"good", "PROXY x:1"}};
    EXPECT_EQ(run(false, true).error, c.error) << c.what;
  }
}

TEST_F(Decider, GivesEachStepItsShareOfTheBudget) {
  sources.dhcp = {DHCP_URL};
  sources.dns = {NEAR_URL};
  sources.dhcp_takes = milliseconds(200);
  fetcher.takes = milliseconds(1500);
  fetcher.scripts[NEAR_URL] = "script";
  evaluator.answers["script"] = "DIRECT";
  ASSERT_EQ(run(true, true).error, ERROR_SUCCESS);
  EXPECT_EQ(record.deadlines["dhcp"], DHCP_STEP_LIMIT);
  // Lookups run from the query's start; a DHCP host's from when DHCP named it.
  EXPECT_EQ(record.deadlines["start wpad.corp.test."], LOOKUP_TIMEOUT);
  EXPECT_EQ(record.deadlines["start pac.corp.test"], milliseconds(200) + LOOKUP_TIMEOUT);
  EXPECT_EQ(record.deadlines["fetch " + DHCP_URL + " 10.0.0.5"], milliseconds(200) + FETCH_TIMEOUT);
  // The second download is cut short so that the evaluation keeps its least wall time;
  // the evaluation has what is left of the budget.
  EXPECT_EQ(record.deadlines["fetch " + NEAR_URL + " 10.0.0.6"], QUERY_BUDGET - EVAL_WALL_TIME);
  EXPECT_EQ(record.deadlines["evaluate script for http://probe.test/"], QUERY_BUDGET);
}

TEST_F(Decider, TriesNoCandidateOnceTheSearchTimeIsSpent) {
  sources.dns = {NEAR_URL, FAR_URL};
  fetcher.takes = QUERY_BUDGET;
  fetcher.scripts[FAR_URL] = "script";
  EXPECT_EQ(run(false, true).error, ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);
  EXPECT_EQ(std::count(record.calls.begin(), record.calls.end(), "wait wpad.test"), 0);
}

std::string read_all(int fd) {
  std::string text(4096, '\0');
  const ssize_t n = pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

TEST_F(Decider, TracesEachCandidateAndTheOutcome) {
  const int fd = memfd_create("trace", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  sources.dns = {"http://wpad.gone.test/wpad.dat", "http://wpad.lost.test/wpad.dat", NEAR_URL};
  resolver.unanswered.insert("wpad.lost.test");
  fetcher.scripts[NEAR_URL] = "script";
  evaluator.answers["script"] = "PROXY u:secret@p:1";
  run(false, true, "", QUERY_BUDGET, Trace(fd, START));
  const std::string trace = read_all(fd);
  close(fd);
  for (const char* event :
       {"dns candidate \"http://wpad.gone.test/wpad.dat\"", "dns wpad.gone.test: does not resolve",
        "dns wpad.lost.test: no answer from its lookup", "dns wpad.corp.test: 10.0.0.6",
        "query success, list \"u:***@p:1\""}) {
    EXPECT_NE(trace.find(event), std::string::npos) << event << " in\n" << trace;
  }
  EXPECT_EQ(trace.find("secret"), std::string::npos);
}

}  // namespace
