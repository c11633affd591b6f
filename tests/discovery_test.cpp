#include "proxy/discovery.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fake_kernel.h"

namespace {

using Lines = std::vector<std::string>;

const std::string IN_PROGRESS = "[proxy] automatic proxy check in progress";
const std::string SUCCESS = "[proxy] successfully executed proxy check";
const std::string FAILURE = "[proxy] no automatic proxy detected";
const std::string FINISHED = "[proxy] automatic proxy check finished";

const std::string OPEN = "WinHttpOpen KAVRIN client 0 null null 0";
const std::string QUERY =
    "WinHttpGetProxyForUrl session http://www.example.com/ flags=1 detect=3 config=null dw=0 "
    "logon=1 zeroed";

// A file deleted when closed. msvcrt's tmpfile() names its files after the process id in
// the root of the current drive; under Wine, with the tests run side by side, it once
// handed this test a null file. GetTempFileName makes a name no other file has, here.
std::FILE* scratch_file() {
#if defined(_WIN32)
  char name[MAX_PATH];
  return GetTempFileNameA(".", "dsc", 0, name) ? std::fopen(name, "w+bD") : nullptr;
#else
  return std::tmpfile();
#endif
}

// Runs one pass against the fake and returns its report lines.
Lines run_pass() {
  std::FILE* out = scratch_file();
  if (!out) {
    ADD_FAILURE() << "no scratch file for the report";
    return {};
  }
  run_discovery_pass(FAKE_KERNEL, out);
  std::rewind(out);
  Lines lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, out)) {
    std::string line = buffer;
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    lines.push_back(line);
  }
  std::fclose(out);
  return lines;
}

void set_auto_proxy(ProxyProtocol protocol, const char* host, int port) {
  auto_proxy.protocol = protocol;
  std::strcpy(auto_proxy.host, host);
  auto_proxy.port = port;
}

struct Outcome {
  const char* name;
  void (*script)(FakeService&);
  Lines lines_after_first;
  // auto_proxy afterwards; nullptr host: left as the earlier pass set it
  const char* host;
  int protocol;
  int port;
  std::vector<std::string> calls;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.name;
}

class PassOutcome : public testing::TestWithParam<Outcome> {};

TEST_P(PassOutcome, PrintsRecordsAndPublishes) {
  const Outcome& o = GetParam();
  o.script(reset_fake_service());
  set_auto_proxy(PROXY_PROTOCOL_SOCKS, "earlier", 1080);

  Lines expected{IN_PROGRESS};
  expected.insert(expected.end(), o.lines_after_first.begin(), o.lines_after_first.end());
  EXPECT_EQ(run_pass(), expected);
  EXPECT_EQ(fake_service().calls, o.calls);
  EXPECT_TRUE(fake_service().live_strings.empty()) << "a string handed over was not freed";
  if (o.host) {
    EXPECT_EQ(auto_proxy.protocol, o.protocol);
    EXPECT_STREQ(auto_proxy.host, o.host);
    EXPECT_EQ(auto_proxy.port, o.port);
  } else {
    EXPECT_EQ(auto_proxy.protocol, PROXY_PROTOCOL_SOCKS);
    EXPECT_STREQ(auto_proxy.host, "earlier");
    EXPECT_EQ(auto_proxy.port, 1080);
  }
}

const std::vector<std::string> RESOLVE = {"LoadLibraryA winhttp.dll", "GetProcAddress WinHttpOpen",
                                          "GetProcAddress WinHttpCloseHandle",
                                          "GetProcAddress WinHttpGetProxyForUrl"};

std::vector<std::string> full_pass(std::vector<std::string> frees, bool closes = true) {
  std::vector<std::string> calls = RESOLVE;
  calls.push_back(OPEN);
  calls.push_back(closes ? QUERY : "WinHttpGetProxyForUrl null" + QUERY.substr(29));
  calls.insert(calls.end(), frees.begin(), frees.end());
  if (closes)
    calls.push_back("WinHttpCloseHandle session");
  calls.push_back("FreeLibrary");
  return calls;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PassOutcome,
    testing::Values(
        Outcome{"library_missing",
                [](FakeService& s) { s.library_present = false; },
                {},
                nullptr,
                0,
                0,
                {"LoadLibraryA winhttp.dll"}},
        Outcome{"open_missing",
                [](FakeService& s) { s.missing_entry_points = {"WinHttpOpen"}; },
                {},
                nullptr,
                0,
                0,
                {"LoadLibraryA winhttp.dll", "GetProcAddress WinHttpOpen", "FreeLibrary"}},
        Outcome{"query_missing",
                [](FakeService& s) { s.missing_entry_points = {"WinHttpGetProxyForUrl"}; },
                {},
                nullptr,
                0,
                0,
                {RESOLVE[0], RESOLVE[1], RESOLVE[2], RESOLVE[3], "FreeLibrary"}},
        Outcome{"null_session",
                [](FakeService& s) {
                  s.null_session = true;
                  s.proxy = u"never:1";
                },
                {FAILURE, FINISHED},
                "",
                0,
                0,
                full_pass({}, false)},
        Outcome{"query_fails",
                [](FakeService& s) {
                  s.query_succeeds = false;
                  s.proxy = u"never:1";
                },
                {FAILURE, FINISHED},
                "",
                0,
                0,
                full_pass({})},
        Outcome{
            "null_list", [](FakeService&) {}, {SUCCESS, FINISHED}, nullptr, 0, 0, full_pass({})},
        Outcome{"null_list_with_bypass",
                [](FakeService& s) { s.bypass = u"<local>"; },
                {SUCCESS, FINISHED},
                nullptr,
                0,
                0,
                full_pass({"GlobalFree <local>"})},
        Outcome{"empty_list",
                [](FakeService& s) { s.proxy = u""; },
                {SUCCESS, "[proxy] proxy list ''", FINISHED},
                nullptr,
                0,
                0,
                full_pass({"GlobalFree "})},
        Outcome{"one_entry",
                [](FakeService& s) { s.proxy = u"http://proxy.lab:3128"; },
                {SUCCESS, "[proxy] proxy list 'http://proxy.lab:3128'",
                 "[proxy] automatic proxy detected proxy.lab:3128", FINISHED},
                "proxy.lab",
                1,
                3128,
                full_pass({"GlobalFree http://proxy.lab:3128"})},
        Outcome{"two_entries_and_bypass",
                [](FakeService& s) {
                  s.proxy = u"https://a:8443; socks://b:1080";
                  s.bypass = u"*.local";
                },
                {SUCCESS, "[proxy] proxy list 'https://a:8443; socks://b:1080'",
                 "[proxy] automatic proxy detected a:8443", FINISHED},
                "a",
                2,
                8443,
                full_pass({"GlobalFree https://a:8443; socks://b:1080", "GlobalFree *.local"})},
        Outcome{"empty_first_entry",
                [](FakeService& s) { s.proxy = u";b:2"; },
                {SUCCESS, "[proxy] proxy list ';b:2'", "[proxy] automatic proxy detected :80",
                 FINISHED},
                "",
                0,
                80,
                full_pass({"GlobalFree ;b:2"})},
        Outcome{"credentials_masked",
                [](FakeService& s) { s.proxy = u"http://u:secret@h:3128;socks://v:pw@k:1"; },
                {SUCCESS, "[proxy] proxy list 'http://u:***@h:3128;socks://v:***@k:1'",
                 "[proxy] automatic proxy detected h:3128", FINISHED},
                "h",
                1,
                3128,
                full_pass({"GlobalFree http://u:secret@h:3128;socks://v:pw@k:1"})},
        Outcome{"control_bytes_escaped",
                [](FakeService& s) { s.proxy = u"\x1b[2Jh\x7f\t:1 \u00e9"; },
                {SUCCESS, "[proxy] proxy list '\\x1b[2Jh\\x7f\\x09:1 \xc3\xa9'",
                 "[proxy] automatic proxy detected \\x1b[2Jh\\x7f\\x09:1", FINISHED},
                "\x1b[2Jh\x7f\t",
                0,
                1,
                full_pass({"GlobalFree \x1b[2Jh\x7f\t:1 \xc3\xa9"})}),
    [](const testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

TEST(DiscoveryPass, HostOf255CharactersIsPublishedWhole) {
  const std::u16string host(255, u'h');
  reset_fake_service().proxy = u"http://" + host + u":8080";
  const Lines lines = run_pass();
  EXPECT_EQ(std::strlen(auto_proxy.host), 255u);
  EXPECT_EQ(std::string(auto_proxy.host), std::string(255, 'h'));
  // The working copy is cut at 255 bytes behind the prefix, so the port text is gone.
  EXPECT_EQ(auto_proxy.port, 80);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "[proxy] automatic proxy detected " + std::string(255, 'h') + ":80");
}

TEST(DiscoveryPass, AutoProxyLivesAcrossPasses) {
  set_auto_proxy(0, "", 0);
  reset_fake_service().proxy = u"h:1";
  run_pass();
  EXPECT_STREQ(auto_proxy.host, "h");

  // Outcomes that decide nothing leave the record as it was.
  reset_fake_service().library_present = false;
  run_pass();
  reset_fake_service().missing_entry_points = {"WinHttpCloseHandle"};
  run_pass();
  reset_fake_service();
  run_pass();
  reset_fake_service().proxy = u"";
  run_pass();
  EXPECT_STREQ(auto_proxy.host, "h");
  EXPECT_EQ(auto_proxy.port, 1);

  reset_fake_service().query_succeeds = false;
  run_pass();
  EXPECT_EQ(auto_proxy.protocol, 0);
  EXPECT_STREQ(auto_proxy.host, "");
  EXPECT_EQ(auto_proxy.port, 0);
}

#if !defined(_WIN32)
// A pipe or a file is block-buffered; the pass must still hand every line over before
// it returns, or they wait for the next pass or are lost when the process is stopped.
TEST(DiscoveryPass, EveryLineIsWrittenOutBeforeThePassReturns) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* out = fdopen(fds[1], "w");
  static char buffer[1 << 16];
  ASSERT_EQ(std::setvbuf(out, buffer, _IOFBF, sizeof buffer), 0);
  reset_fake_service().proxy = u"h:1";
  run_discovery_pass(FAKE_KERNEL, out);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  char seen[4096];
  const ssize_t n = read(fds[0], seen, sizeof seen);
  std::fclose(out);
  close(fds[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(seen, static_cast<std::size_t>(n)),
            IN_PROGRESS + "\n" + SUCCESS + "\n[proxy] proxy list 'h:1'\n" +
                "[proxy] automatic proxy detected h:1\n" + FINISHED + "\n");
}
#endif

}  // namespace
