// Our PAC library in the engine, in this process, with a fixed clock and a stubbed resolver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "service/pac/built_in_code.h"
#include "service/pac/pac_engine.h"

// The engine is never shut down (the service's child ends with _exit): what it holds at
// the end of this process is no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libmozjs-102.so";
}

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

// Tuesday 2026-03-10 02:30:15 GMT, which is Monday 2026-03-09 21:30:15 in the local time
// zone of these tests (five hours west of GMT).
constexpr double FIXED_CLOCK_MS = 1773109815000.0;

struct Case {
  std::string expression;
  std::string expected;
};

class PacLibrary : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before the engine starts: it reads the zone once.
    setenv("TZ", "EST5", 1);
    tzset();
    ASSERT_NE(PacEngine::instance(engine_built_in_code()), nullptr);
  }

  PacLibrary() {
    hooks_.resolve = [this](const std::string& name) {
      looked_up_.push_back(name);
      const std::map<std::string, std::string> names = {
          {"intranet.test", "10.1.2.3"},
          {"v6only.test", "2001:db8::5"},
          {"both.test", "2001:db8::7;192.0.2.7"},
      };
      const auto found = names.find(name);
      return found == names.end() ? std::string() : found->second;
    };
    hooks_.alert = [this](const std::string& text) { alerts_.push_back(text); };
    hooks_.now_ms = [] { return FIXED_CLOCK_MS; };
    hooks_.my_ip = "10.1.2.3";
    hooks_.my_addresses = {"2001:db8::2", "10.0.0.2"};
  }

  std::string value_of(const std::string& expression) {
    const PacOutcome outcome = PacEngine::instance()->run(
        "function FindProxyForURL(url, host) { return String(" + expression + "); }",
        "http://www.example.com/", "www.example.com", hooks_, steady_clock::now() + 2s);
    return outcome.answer ? *outcome.answer : "error: " + outcome.error;
  }

  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      EXPECT_EQ(value_of(c.expression), c.expected) << c.expression;
    }
  }

  PacHooks hooks_;
  std::vector<std::string> looked_up_;
  std::vector<std::string> alerts_;
};

TEST_F(PacLibrary, HostNamesAndDomains) {
  check({
      {"isPlainHostName('www')", "true"},
      {"isPlainHostName('www.example.com')", "false"},
      {"dnsDomainIs('www.example.com', '.example.com')", "true"},
      {"dnsDomainIs('www', '.example.com')", "false"},
      {"dnsDomainIs('www.example.org', '.example.com')", "false"},
      {"localHostOrDomainIs('www.example.com', 'www.example.com')", "true"},
      {"localHostOrDomainIs('www', 'www.example.com')", "true"},
      {"localHostOrDomainIs('www.example.org', 'www.example.com')", "false"},
      {"localHostOrDomainIs('home.example.com', 'www.example.com')", "false"},
      {"dnsDomainLevels('www.example.com')", "2"},
      {"dnsDomainLevels('www')", "0"},
      {"shExpMatch('http://www.example.com/a', '*.example.com/*')", "true"},
      {"shExpMatch('www.example.com', '*.example.org')", "false"},
      {"shExpMatch('a.b', 'a?b')", "true"},
      {"shExpMatch('axxb', 'a?b')", "false"},
      {"shExpMatch('a+b(c)', 'a+b(c)')", "true"},
      {"shExpMatch('axb', 'a.b')", "false"},
      {"shExpMatch('abcabd', '*ab?')", "true"},
      {"shExpMatch('', '*')", "true"},
      {"shExpMatch('abc', '')", "false"},
  });
}

TEST_F(PacLibrary, AddressesAndNetworks) {
  check({
      {"isResolvable('intranet.test')", "true"},
      {"isResolvable('nowhere.test')", "false"},
      {"isResolvable('v6only.test')", "false"},
      {"dnsResolve('intranet.test')", "10.1.2.3"},
      {"dnsResolve('both.test')", "192.0.2.7"},
      {"dnsResolve('nowhere.test')", "null"},
      {"dnsResolve('192.0.2.9')", "192.0.2.9"},
      {"myIpAddress()", "10.1.2.3"},
      {"convert_addr('104.16.41.2')", "1745889538"},
      {"convert_addr('255.255.255.255')", "4294967295"},
      {"isInNet('10.1.2.3', '10.1.0.0', '255.255.0.0')", "true"},
      {"isInNet('10.2.0.1', '10.1.0.0', '255.255.0.0')", "false"},
      {"isInNet('200.1.2.3', '200.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('intranet.test', '10.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('nowhere.test', '0.0.0.0', '0.0.0.0')", "false"},
      {"isInNet('10.1.2.3', '{{NET}}', '{{MASK}}')", "false"},
      {"isInNet('10.1.2.3', '10.1.0.0')", "false"},
      {"isInNet('10.1.2.3', '10.1.0.0', 'ffff::')", "false"},
      {"isInNet('10.1.2.3', '10.1.0.256', '255.255.0.0')", "false"},
  });
  // Literals are no names to look up.
  EXPECT_EQ(looked_up_, (std::vector<std::string>{"intranet.test", "nowhere.test", "v6only.test",
                                                  "intranet.test", "both.test", "nowhere.test",
                                                  "intranet.test", "nowhere.test"}));
}

TEST_F(PacLibrary, DaysDatesAndTimesLocalAndGmt) {
  check({
      {"weekdayRange('MON')", "true"},
      {"weekdayRange('TUE')", "false"},
      {"weekdayRange('TUE', 'GMT')", "true"},
      {"weekdayRange('SAT', 'TUE')", "true"},
      {"weekdayRange('TUE', 'SAT')", "false"},
      {"weekdayRange('SAT', 'MON', 'GMT')", "false"},
      {"weekdayRange('FRI', 'TUE', 'GMT')", "true"},
      {"weekdayRange('mon')", "false"},
      {"weekdayRange()", "false"},
      {"dateRange(9)", "true"},
      {"dateRange(10)", "false"},
      {"dateRange(10, 'GMT')", "true"},
      {"dateRange('MAR')", "true"},
      {"dateRange('DEC', 'MAR')", "true"},
      {"dateRange('APR', 'NOV')", "false"},
      {"dateRange(5, 28)", "true"},
      {"dateRange(28, 5)", "false"},
      {"dateRange(2026)", "true"},
      {"dateRange(2020, 2025)", "false"},
      {"dateRange(1, 'MAR', 15, 'MAR')", "true"},
      {"dateRange(15, 'FEB', 9, 'MAR')", "true"},
      {"dateRange(20, 'DEC', 5, 'JAN')", "false"},
      {"dateRange('FEB', 2026, 'APR', 2026)", "true"},
      {"dateRange(1, 'JAN', 2026, 8, 'MAR', 2026)", "false"},
      {"dateRange(1, 'JAN', 2026, 9, 'MAR', 2026)", "true"},
      {"dateRange(32)", "false"},
      {"dateRange(1, 2, 3)", "false"},
      {"timeRange(21)", "true"},
      {"timeRange(2)", "false"},
      {"timeRange(2, 'GMT')", "true"},
      {"timeRange(21, 22)", "true"},
      {"timeRange(22, 23)", "false"},
      {"timeRange(20, 2)", "true"},
      {"timeRange(22, 21)", "false"},
      {"timeRange(1, 3, 'GMT')", "true"},
      {"timeRange(21, 30, 21, 31)", "true"},
      {"timeRange(21, 31, 22, 0)", "false"},
      {"timeRange(21, 30, 15, 21, 30, 15)", "true"},
      {"timeRange(21, 30, 16, 21, 30, 20)", "false"},
      {"timeRange(21, 'x')", "false"},
      {"timeRange(1, 2, 3)", "false"},
  });
}

TEST_F(PacLibrary, MicrosoftsIpv6Extensions) {
  check({
      {"myIpAddressEx()", "2001:db8::2;10.0.0.2"},
      {"dnsResolveEx('both.test')", "2001:db8::7;192.0.2.7"},
      {"dnsResolveEx('nowhere.test')", ""},
      {"isResolvableEx('v6only.test')", "true"},
      {"isResolvableEx('nowhere.test')", "false"},
      {"isInNetEx('2001:db8::7', '2001:db8::/32')", "true"},
      {"isInNetEx('2001:db9::7', '2001:db8::/32')", "false"},
      {"isInNetEx('::ffff:192.0.2.7', '::ffff:192.0.2.0/120')", "true"},
      {"isInNetEx('fe80::1%15', 'fe80::/10')", "true"},
      {"isInNetEx('192.0.2.7', '192.0.2.0/24')", "true"},
      {"isInNetEx('192.0.3.7', '192.0.2.0/24')", "false"},
      {"isInNetEx('192.0.2.7', '2001:db8::/32')", "false"},
      {"isInNetEx('both.test', '192.0.2.0/24')", "true"},
      {"isInNetEx('10.1.2.3;2001:db8::1', '2001:db8::/64')", "true"},
      {"isInNetEx('192.0.2.7', '192.0.2.0')", "false"},
      {"isInNetEx('192.0.2.7', '192.0.2.0/33')", "false"},
      {"isInNetEx('1:2:3:4:5:6:7:8:9', '::/0')", "false"},
      {"sortIpAddressList('10.0.0.10;2001:db8::1;10.0.0.2;::1')",
       "::1;2001:db8::1;10.0.0.2;10.0.0.10"},
      {"sortIpAddressList('10.0.0.1;bogus')", ""},
      {"sortIpAddressList('')", ""},
      {"getClientVersion()", "1.0"},
  });
}

TEST_F(PacLibrary, AlertGoesToTheHookOnly) {
  EXPECT_EQ(value_of("(alert('one'), alert(2), 'x')"), "x");
  EXPECT_EQ(alerts_, (std::vector<std::string>{"one", "2"}));
}

}  // namespace
