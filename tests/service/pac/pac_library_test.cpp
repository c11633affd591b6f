// Our PAC library in the engine, in this process, with a fixed clock and a stubbed resolver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/service/pac/engine_fixture.h"

// The engine is never shut down (the service's child ends with _exit): what it holds at
// the end of this process is no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libmozjs-";
}

namespace {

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
      {"shExpMatch('aa', 'a*a')", "true"},
      {"shExpMatch('a', 'a*a')", "false"},
      {"shExpMatch('abc', 'a**c')", "true"},
      {"shExpMatch('xaybzc', '*a*b*c')", "true"},
      {"shExpMatch('xaybz', '*a*b*c')", "false"},
      {"shExpMatch('abab', '*ab*ab')", "true"},
      {"shExpMatch('abcbxd', '*b?d')", "true"},
      {"shExpMatch('abcbd', '*b?d')", "false"},
      {"shExpMatch('aXbYYc', 'a?b*?c')", "true"},
      {"shExpMatch('a.b', '*.*.*')", "false"},
      {"shExpMatch('x.a?b.y', '*.a?b.*')", "true"},
  });
}

// Short texts and patterns of a few letters (Latin-1, wider, halves of a surrogate pair),
// stars and question marks, every one matched as the regular expression the pattern
// stands for would match it.
TEST_F(PacLibrary, ShExpMatchAgreesWithTheRegularExpressionOfItsPattern) {
  EXPECT_EQ(answer_of(R"(
    function FindProxyForURL(url, host) {
      var seed = 1, mismatches = [];
      function next(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }
      function regexOf(p) {
        return new RegExp("^" + p.replace(/[.]/g, "[.]").replace(/[*]/g, "[^]*")
                                 .replace(/[?]/g, "[^]") + "$");
      }
      for (var i = 0; i < 5000; i++) {
        var p = "", s = "", pl = next(7), sl = next(8);
        for (var k = 0; k < pl; k++) p += "ab*?.\u00e9\u4e2d\ud83d"[next(8)];
        for (var k = 0; k < sl; k++) s += "ab.\u00e9\u4e2d\ud83d\ude00"[next(7)];
        if (shExpMatch(s, p) !== regexOf(p).test(s)) mismatches.push(s + " " + p);
      }
      return "mismatches: " + mismatches.slice(0, 5).join(", ");
    })"),
            "mismatches: ");
}

// What shExpMatch and the IPv4 functions are given as the script has it: any text, code
// unit by code unit ("?" takes half of a surrogate pair), and anything else as String()
// turns it into text.
TEST_F(PacLibrary, ShExpMatchAndAddressesOnAnyArgument) {
  check({
      {"shExpMatch('http://b\\u00fccher.example/', '*b\\u00fccher.*')", "true"},
      {"shExpMatch('b\\u00fccher', 'b?cher')", "true"},
      {"shExpMatch('\\u4e2d\\u6587.example', '?\?.example')", "true"},
      {"shExpMatch('\\u4e2d\\u6587.example', '?.example')", "false"},
      {"shExpMatch('a', '\\u0161')", "false"},
      {"shExpMatch('\\u0161', 'a')", "false"},
      {"shExpMatch('\\u0161x', '*x')", "true"},
      {"[shExpMatch('\\u{1f600}', '?'), shExpMatch('\\u{1f600}', '?\?')].join()", "false,true"},
      {"shExpMatch('a\\u{1f600}b', 'a*b')", "true"},
      {"shExpMatch('\\u{1f600}', '\\ud83d*')", "true"},
      {"shExpMatch('\\ud83d', '?')", "true"},
      {"shExpMatch('a'.repeat(10000) + 'b', '*' + 'a'.repeat(5000) + 'b')", "true"},
      {"shExpMatch('a'.repeat(10000), '*' + 'a'.repeat(5000) + 'b*')", "false"},
      {"[shExpMatch('a'.repeat(1999), '*a'.repeat(2000) + '*'),"
       " shExpMatch('a'.repeat(2000), '*a'.repeat(2000) + '*')].join()",
       "false,true"},
      {"[shExpMatch('x'.repeat(299), '?'.repeat(300)), shExpMatch('x'.repeat(300), "
       "'?'.repeat(300))].join()",
       "false,true"},
      {"[shExpMatch('', '***'), shExpMatch('a', '*?*?*'), shExpMatch('ab', '*?*?*'),"
       " shExpMatch('a', '?*?')].join()",
       "true,false,true,false"},
      {"shExpMatch(12345, '1*5')", "true"},
      {"shExpMatch(null, 'null')", "true"},
      {"shExpMatch(undefined, 'und*')", "true"},
      {"shExpMatch({ toString() { return 'x.y'; } }, '*.y')", "true"},
      {"shExpMatch('1e+21', 1e21)", "true"},
      {"shExpMatch(Symbol('s'), 'Symbol(s)')", "true"},
      {"convert_addr({ toString() { return '1.2.3.4'; } })", "16909060"},
      {"[convert_addr(16909060), convert_addr('\\uff11.2.3.4'), "
       "convert_addr('1.2.3.\\u0664')].join()",
       "NaN,NaN,NaN"},
      {"isInNet({ toString() { return '10.1.2.3'; } }, '10.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('10.1.2.3', { toString() { return '10.0.0.0'; } }, '255.0.0.0')", "false"},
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
      {"[convert_addr('1.2.3'), convert_addr('1.2.3.4.5'), convert_addr('1..2.3'),"
       " convert_addr('256.1.1.1'), convert_addr('1.2.3.0255'), convert_addr(' 1.2.3.4'),"
       " convert_addr('1.2.3.4.'), convert_addr('1.2.3.256'), convert_addr('')].join()",
       "NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN"},
      {"convert_addr('010.0.0.1')", "167772161"},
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

// A machine without an IPv4 address of its own, and a resolver that knows nothing: the
// hooks hand the library none, which it reads as no address.
TEST_F(PacLibrary, NoAddressIsNoneToTheScript) {
  hooks_.my_ip = std::nullopt;
  hooks_.my_addresses = {};
  hooks_.resolve = nullptr;
  check({
      {"myIpAddress()", "127.0.0.1"},
      {"myIpAddressEx()", ""},
      {"dnsResolve('intranet.test')", "null"},
      {"isResolvable('intranet.test')", "false"},
      {"dnsResolveEx('intranet.test')", ""},
  });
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

// Out of range, NaN, infinite or fractional: no such day, date or time, so false, and so
// whatever the clock says.
TEST_F(PacLibrary, RangesOfNoSuchDayDateOrTime) {
  std::vector<ExpressionCase> cases;
  for (const char* call : {"timeRange(1e308)",
                           "timeRange(1e308, 1e308)",
                           "timeRange(0, 1e308)",
                           "timeRange(24)",
                           "timeRange(-1)",
                           "timeRange(-1, 23)",
                           "timeRange(NaN)",
                           "timeRange(Infinity)",
                           "timeRange(0, -Infinity)",
                           "timeRange(21.5)",
                           "timeRange(21, 60, 22, 0)",
                           "timeRange(21, 0, 21, NaN)",
                           "timeRange(21, 30, 60, 21, 31, 0)",
                           "timeRange(0, 0, 0, 23, 59, 1e308)",
                           "timeRange('24')",
                           "timeRange(NaN, 'GMT')",
                           "dateRange(0)",
                           "dateRange(-9)",
                           "dateRange(NaN)",
                           "dateRange(Infinity)",
                           "dateRange(9.5)",
                           "dateRange(999)",
                           "dateRange(1e308)",
                           "dateRange(2020, 1e308)",
                           "dateRange(2020, Infinity)",
                           "dateRange(32, 'MAR', 9, 'MAR')",
                           "dateRange(1, 'JAN', NaN, 9, 'MAR', 2026)",
                           "weekdayRange(NaN)",
                           "weekdayRange(1)",
                           "weekdayRange('MON', Infinity)",
                           "weekdayRange(-1, 'SUN')"})
    cases.push_back({call, "false"});
  // The same forms in range, for the clock of the fixture.
  for (const char* call :
       {"timeRange(0, 23)", "timeRange(21, 0, 21, 59)", "timeRange(0, 0, 0, 23, 59, 59)",
        "dateRange(2020, 275759)", "dateRange(1, 'MAR', 31, 'MAR')", "weekdayRange('SUN', 'SAT')"})
    cases.push_back({call, "true"});
  check(cases);
}

TEST_F(PacLibrary, AlertAndConsoleGoToTheHookOnly) {
  EXPECT_EQ(value_of("(alert('one'), alert(2), 'x')"), "x");
  // Objects and functions are named, never converted: the script's own code is not run.
  EXPECT_EQ(value_of("(console.log('a', 1, null, undefined, true, {toString() { throw 1; }}),"
                     " console.info(() => 0), console.warn(), console.error(Symbol('s')),"
                     " console.debug([1, 2]), typeof console.dir)"),
            "undefined");
  EXPECT_EQ(shown_, (std::vector<std::string>{
                        "alert: one", "alert: 2", "console.log: a 1 null undefined true [object]",
                        "console.info: [function]", "console.warn: ", "console.error: Symbol(s)",
                        "console.debug: [object]"}));
  // A script may have a console of its own.
  EXPECT_EQ(answer_of("var console = {log: function (t) { return 'PROXY ' + t; }};"
                      "function FindProxyForURL(url, host) { return console.log('own:1'); }"),
            "PROXY own:1");
}

}  // namespace
