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

const QueryTime START = QueryTime() + std::chrono::hours(1);

// What the steps were asked, in order, and the deadlines they were given, as offsets from
// the query's start; and the query's clock, which moves only when a fake step says it took
// some time.
struct Record {
  QueryTime now = START;
  std::vector<std::string> calls;
  std::map<std::string, milliseconds> deadlines;

  void note(const std::string& call, QueryTime deadline) {
    calls.push_back(call);
    deadlines[call] = std::chrono::duration_cast<milliseconds>(deadline - START);
  }
};

struct FakeSources : DhcpUrlSource, DnsUrlSource {
  Record& record;
  std::vector<std::string> dhcp, dns;
  std::set<std::string> devolved;  // DNS candidates a browser would not ask for
  milliseconds dhcp_takes{0};
  explicit FakeSources(Record& r) : record(r) {}
  std::vector<DiscoveredUrl> dhcp_urls(QueryTime deadline, const Trace&) override {
    record.note("dhcp", deadline);
    record.now += dhcp_takes;
    std::vector<DiscoveredUrl> out;
    for (const std::string& url : dhcp)
      out.push_back({url, "DHCP on eth0 (server 10.0.0.1)"});
    return out;
  }
  std::vector<DiscoveredUrl> dns_urls(const Trace&) override {
    record.calls.push_back("dns");
    std::vector<DiscoveredUrl> out;
    for (const std::string& url : dns)
      out.push_back({url, "DNS", !devolved.count(url)});
    return out;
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
  Result<AddressList> wait(const std::string& host) override {
    record.calls.push_back("wait " + host);
    if (addresses.count(host))
      return AddressList{{addresses[host]}};
    return Failure{unanswered.count(host) ? "no answer from its lookup" : "does not resolve"};
  }
};

struct FakeFetcher : ScriptFetcher {
  Record& record;
  std::map<std::string, std::string> scripts;  // URLs that download; the rest answer 404
  std::set<std::string> logon_refused;         // URLs that answer 401
  milliseconds takes{0};
  explicit FakeFetcher(Record& r) : record(r) {}
  void prepare() override { record.calls.push_back("load fetcher"); }
  PacDownload fetch(const std::string& url, const AddressList& addresses,
                    QueryTime deadline) override {
    record.note("fetch " + url + " " + addresses.pin_text(), deadline);
    record.now += takes;
    if (logon_refused.count(url))
      return {false, url, 401, {}, true};
    if (!scripts.count(url))
      return {false, url, 404, {}};
    return {true, url, 200, scripts[url]};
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
    resolver.addresses = {
        {"pac.corp.test", "10.0.0.5"}, {"wpad.corp.test", "10.0.0.6"}, {"wpad.test", "10.0.0.7"}};
  }

  ProxyAnswer run(bool dhcp, bool dns, std::optional<std::string> config_url = std::nullopt,
                  milliseconds budget = QUERY_BUDGET, const Trace& trace = Trace()) {
    const QuerySteps steps{sources, sources, resolver, fetcher, evaluator, clock()};
    return find_proxy_for_url({"http://probe.test/", dhcp, dns, config_url}, steps,
                              QueryBudget(START, budget), trace);
  }

  ReadClock clock() {
    return [this] { return record.now; };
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
  EXPECT_EQ(answer.list, "a:1");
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

std::vector<std::string> waits_and_fetches(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& call : calls) {
    if (call.rfind("fetch ", 0) == 0 || call.rfind("wait ", 0) == 0)
      out.push_back(call);
  }
  return out;
}

// Discovery names one URL: DHCP's first, else the first DNS name that resolves. Only that
// URL is downloaded, and when it fails the query does, whatever a later source holds.
TEST_F(Decider, DownloadsOnlyTheUrlDiscoveryNamed) {
  const std::string GONE_URL = "http://gone.corp.test/x.pac";
  struct Case {
    const char* what;
    std::vector<std::string> dhcp, dns, downloads;
    std::vector<std::string> steps;
    DWORD error;
  };
  const Case cases[] = {
      {"a DHCP URL whose host does not resolve",
       {GONE_URL, DHCP_URL},
       {NEAR_URL},
       {NEAR_URL},
       {"wait gone.corp.test"},
       ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT},
      {"a DHCP URL that does not download",
       {DHCP_URL},
       {NEAR_URL},
       {NEAR_URL},
       {"wait pac.corp.test", "fetch " + DHCP_URL + " 10.0.0.5"},
       ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT},
      {"DHCP's entry without a host is no URL",
       {"no url", DHCP_URL},
       {NEAR_URL},
       {DHCP_URL},
       {"wait pac.corp.test", "fetch " + DHCP_URL + " 10.0.0.5"},
       ERROR_SUCCESS},
      {"a nearer name that does not resolve gives way",
       {},
       {"http://wpad.gone.test/wpad.dat", NEAR_URL, FAR_URL},
       {NEAR_URL},
       {"wait wpad.gone.test", "wait wpad.corp.test", "fetch " + NEAR_URL + " 10.0.0.6"},
       ERROR_SUCCESS},
      {"a nearer name that resolves but serves nothing ends it",
       {},
       {NEAR_URL, FAR_URL},
       {FAR_URL},
       {"wait wpad.corp.test", "fetch " + NEAR_URL + " 10.0.0.6"},
       ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT},
      {"no name resolves",
       {},
       {"http://wpad.gone.test/wpad.dat"},
       {},
       {"wait wpad.gone.test"},
       ERROR_WINHTTP_AUTODETECTION_FAILED},
  };
  for (const Case& c : cases) {
    record.calls.clear();
    sources.dhcp = c.dhcp;
    sources.dns = c.dns;
    fetcher.scripts.clear();
    for (const std::string& url : c.downloads)
      fetcher.scripts[url] = "script";
    evaluator.answers["script"] = "PROXY p:1";
    EXPECT_EQ(run(true, true).error, c.error) << c.what;
    EXPECT_EQ(waits_and_fetches(record.calls), c.steps) << c.what;
  }
}

// The caller's configuration URL is asked when discovery gave no script.
TEST_F(Decider, TriesTheConfigurationUrlAfterDiscovery) {
  const std::string CONFIG_URL = "http://config.test/p.pac";
  resolver.addresses["config.test"] = "10.0.0.8";
  sources.dns = {NEAR_URL};
  fetcher.scripts[CONFIG_URL] = "config script";
  evaluator.answers["config script"] = "PROXY c:1";
  const ProxyAnswer answer = run(false, true, CONFIG_URL);
  EXPECT_EQ(answer.list, "c:1");
  const std::vector<std::string> expected = {"wait wpad.corp.test",
                                             "fetch " + NEAR_URL + " 10.0.0.6", "wait config.test",
                                             "fetch " + CONFIG_URL + " 10.0.0.8"};
  EXPECT_EQ(waits_and_fetches(record.calls), expected);
}

TEST_F(Decider, AsksOnlyTheSourcesTheCallerAllows) {
  sources.dhcp = {DHCP_URL};
  sources.dns = {NEAR_URL};
  fetcher.scripts[DHCP_URL] = fetcher.scripts[NEAR_URL] = "script";
  evaluator.answers["script"] = "DIRECT";
  struct Case {
    bool dhcp, dns;
    std::optional<std::string> config;
    bool asks_dhcp, asks_dns;
  };
  const Case cases[] = {
      {true, false, std::nullopt, true, false},
      {false, true, std::nullopt, false, true},
      {false, false, NEAR_URL, false, false},
  };
  for (const Case& c : cases) {
    record.calls.clear();
    EXPECT_EQ(run(c.dhcp, c.dns, c.config).error, ERROR_SUCCESS);
    const auto asked = [&](const char* source) {
      return std::find(record.calls.begin(), record.calls.end(), source) != record.calls.end();
    };
    EXPECT_EQ(asked("dhcp"), c.asks_dhcp) << c.dhcp << c.dns << c.config.has_value();
    EXPECT_EQ(asked("dns"), c.asks_dns) << c.dhcp << c.dns << c.config.has_value();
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
    std::set<std::string> logon_refused = {};
  };
  const Case cases[] = {
      {"no source allowed", {NEAR_URL}, false, {}, {}, ERROR_WINHTTP_AUTODETECTION_FAILED},
      {"no candidate", {}, true, {}, {}, ERROR_WINHTTP_AUTODETECTION_FAILED},
      {"nothing downloads", {NEAR_URL}, true, {}, {}, ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT},
      {"the server asks for a log-on not given",
       {NEAR_URL, FAR_URL},
       true,
       {{FAR_URL, "good"}},
       {{"good", "PROXY x:1"}},
       ERROR_WINHTTP_LOGIN_FAILURE,
       {NEAR_URL}},
      {"the script fails",
       {NEAR_URL},
       true,
       {{NEAR_URL, "bad"}},
       {},
       ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT},
  };
  for (const Case& c : cases) {
    sources.dns = c.dns;
    fetcher.logon_refused = c.logon_refused;
    fetcher.scripts = c.scripts;
    evaluator.answers = c.answers;
    EXPECT_EQ(run(false, c.dns_allowed).error, c.error) << c.what;
  }
}

TEST_F(Decider, GivesEachStepItsShareOfTheBudget) {
  const std::string CONFIG_URL = "http://config.test/p.pac";
  resolver.addresses["config.test"] = "10.0.0.8";
  sources.dhcp = {DHCP_URL};
  sources.dns = {NEAR_URL};
  sources.dhcp_takes = milliseconds(200);
  fetcher.takes = milliseconds(1500);
  fetcher.scripts[CONFIG_URL] = "script";
  evaluator.answers["script"] = "DIRECT";
  ASSERT_EQ(run(true, true, CONFIG_URL).error, ERROR_SUCCESS);
  EXPECT_EQ(record.deadlines["dhcp"], DHCP_STEP_LIMIT);
  // Lookups run from the query's start; a DHCP host's from when DHCP named it.
  EXPECT_EQ(record.deadlines["start wpad.corp.test."], LOOKUP_TIMEOUT);
  EXPECT_EQ(record.deadlines["start pac.corp.test"], milliseconds(200) + LOOKUP_TIMEOUT);
  EXPECT_EQ(record.deadlines["fetch " + DHCP_URL + " 10.0.0.5"], milliseconds(200) + FETCH_TIMEOUT);
  // The second download is cut short so that the evaluation keeps its least wall time;
  // the evaluation has what is left of the budget.
  EXPECT_EQ(record.deadlines["fetch " + CONFIG_URL + " 10.0.0.8"], QUERY_BUDGET - EVAL_WALL_TIME);
  EXPECT_EQ(record.deadlines["evaluate script for http://probe.test/"], QUERY_BUDGET);
}

TEST_F(Decider, WaitsForNoNameOnceTheSearchTimeIsSpent) {
  sources.dns = {NEAR_URL};
  sources.dhcp_takes = QUERY_BUDGET;
  fetcher.scripts[NEAR_URL] = "script";
  EXPECT_EQ(run(true, true).error, ERROR_WINHTTP_AUTODETECTION_FAILED);
  EXPECT_EQ(std::count(record.calls.begin(), record.calls.end(), "wait wpad.corp.test"), 0);
}

std::string read_all(int fd) {
  std::string text(8192, '\0');
  const ssize_t n = pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

struct TraceCase {
  const char* what;
  std::vector<std::string> dhcp, dns, devolved;
  std::map<std::string, std::string> scripts, answers;
  std::vector<std::string> traced;
};

// The trace holds WinHTTP's answer, the browser's view beside it and one summary line.
TEST_F(Decider, TracesTheQueryAndWhereABrowserWouldDiffer) {
  const std::string SCRIPT_SHA256 =
      "21a0270b7f66a1e4c25933f13a1e5a1bbb4757578072930c8189131f9c6aaae1";
  const TraceCase cases[] = {
      {"names that do not resolve, then a script",
       {},
       {"http://wpad.gone.test/wpad.dat", "http://wpad.lost.test/wpad.dat", NEAR_URL},
       {},
       {{NEAR_URL, "script"}},
       {{"script", "PROXY u:secret@p:1"}},
       {"dns candidate \"http://wpad.gone.test/wpad.dat\"", "dns wpad.gone.test: does not resolve",
        "dns wpad.lost.test: no answer from its lookup", "dns wpad.corp.test: 10.0.0.6",
        "query PAC URL \"" + NEAR_URL + "\" from DNS", "query success, list \"u:***@p:1\"",
        "query summary: URL \"" + NEAR_URL +
            "\" from DNS, wpad.corp.test at 10.0.0.6; final URL \"" + NEAR_URL +
            "\", status 200; script of 6 bytes, SHA-256 " + SCRIPT_SHA256 + "; success (0)"}},
      {"a DHCP URL that fails",
       {DHCP_URL},
       {NEAR_URL},
       {},
       {{NEAR_URL, "script"}},
       {},
       {"query a browser would go on to DNS: wpad.corp.test",
        "query failed, the PAC URL did not download (12167)",
        "query summary: URL \"" + DHCP_URL +
            "\" from DHCP on eth0 (server 10.0.0.1), pac.corp.test at 10.0.0.5; final URL \"" +
            DHCP_URL + "\", status 404; ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT (12167)"}},
      {"a devolved name",
       {},
       {NEAR_URL},
       {NEAR_URL},
       {{NEAR_URL, "script"}},
       {{"script", "SOCKS s:1; PROXY p:1; DIRECT; PROXY q:2"}},
       {"query a browser asks wpad through the search list, not wpad.corp.test devolved",
        "query SOCKS s:1 left out: WinHTTP hands on HTTP proxies only",
        "query entries after DIRECT not handed on", "query a browser would use SOCKS s:1 first",
        "query success, list \"p:1\""}},
      {"a script that fails",
       {},
       {NEAR_URL},
       {},
       {{NEAR_URL, "script"}},
       {},
       {"query a browser would go DIRECT: the script failed",
        "query failed, the script gave no answer (12166)",
        "; ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT (12166)"}},
      {"nothing found",
       {},
       {},
       {},
       {},
       {},
       {"query summary: no PAC URL found; ERROR_WINHTTP_AUTODETECTION_FAILED (12180)"}},
  };
  resolver.unanswered.insert("wpad.lost.test");
  for (const TraceCase& c : cases) {
    const int fd = memfd_create("trace", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    sources.dhcp = c.dhcp;
    sources.dns = c.dns;
    sources.devolved = {c.devolved.begin(), c.devolved.end()};
    fetcher.scripts = c.scripts;
    evaluator.answers = c.answers;
    run(true, true, std::nullopt, QUERY_BUDGET, Trace(fd, clock(), START));
    const std::string trace = read_all(fd);
    close(fd);
    for (const std::string& event : c.traced)
      EXPECT_NE(trace.find(event), std::string::npos) << c.what << ": " << event << " in\n"
                                                      << trace;
    EXPECT_EQ(trace.find("secret"), std::string::npos) << c.what;
  }
}

}  // namespace
