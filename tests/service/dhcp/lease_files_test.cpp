// The file-based lease sources over lease files in a temporary directory.
#include "service/dhcp/lease_files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "service/dhcp/lease_sources.h"
#include "service/dhcp/networkd_lease.h"
#include "tests/service/dhcp/trace_capture.h"

namespace {

namespace fs = std::filesystem;
using Urls = std::vector<std::string>;
using namespace std::chrono_literals;

std::string lease(const std::string& url) {
  return "lease {\n  interface \"eth0\";\n  option wpad \"" + url + "\";\n}\n";
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A DHCP ACK as dhcpcd stores it, option 252 split between the options and file fields.
std::string overloaded_ack(const std::string& first, const std::string& second) {
  std::string m(236, '\0');
  m[0] = 2;
  m[108] = static_cast<char>(252);
  m[109] = static_cast<char>(second.size());
  m.replace(110, second.size(), second);
  m[110 + second.size()] = static_cast<char>(255);
  m += std::string("\x63\x82\x53\x63\x35\x01\x05\x34\x01\x01", 10);
  m += static_cast<char>(252);
  m += static_cast<char>(first.size());
  m += first;
  m += static_cast<char>(255);
  return m;
}

class LeaseFiles : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/proxyscout-leases-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A file written age_seconds ago.
  void write(const std::string& name, const std::string& text, int age_seconds) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
  }
  Urls read(const LeaseSource& source, QueryTime until = QueryClock::now() + 1s) {
    return source.read(until, capture_.trace());
  }
  fs::path dir_;
  TraceCapture capture_;
};

TEST_F(LeaseFiles, DhclientNewestFileFirstWithoutRepeats) {
  write("dhclient.eth0.leases", lease("http://eth0.example/wpad.dat"), 300);
  write("dhclient.wlan0.leases", lease("http://wlan0.example/wpad.dat"), 10);
  write("dhclient.leases", lease("http://wlan0.example/wpad.dat"), 200);
  write("dhclient.none.leases", lease("ftp://no.example/"), 5);
  write("dhclient6.leases~", lease("http://backup.example/"), 1000);
  write("other.leases", lease("http://not-dhclient.example/"), 1);
  write("dhclient.conf", lease("http://config.example/"), 1);
  fs::create_directory(dir_ / "dhclient.dir.leases");
  EXPECT_EQ(read(dhclient_lease_source({{dir_.string(), "dhclient"}}, machine_now)),
            (Urls{"http://wlan0.example/wpad.dat", "http://eth0.example/wpad.dat",
                  "http://backup.example/"}));
  const std::string trace = capture_.text();
  EXPECT_NE(trace.find("dhcp dhclient: \"" + (dir_ / "dhclient.none.leases").string() +
                       "\": no valid option 252"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("\"" + (dir_ / "dhclient.eth0.leases").string() +
                       "\": option 252 \"http://eth0.example/wpad.dat\""),
            std::string::npos)
      << trace;
}

TEST_F(LeaseFiles, DhclientSeveralDirectoriesAndMissingOnes) {
  fs::create_directory(dir_ / "a");
  write("a/x.lease", lease("http://a.example/"), 50);
  write("b.leases", lease("http://b.example/"), 20);
  EXPECT_EQ(
      read(dhclient_lease_source(
          {{(dir_ / "missing").string(), ""}, {(dir_ / "a").string(), ""}, {dir_.string(), "b"}},
          machine_now)),
      (Urls{"http://b.example/", "http://a.example/"}));
  EXPECT_TRUE(read(dhclient_lease_source({}, machine_now)).empty());
  EXPECT_NE(capture_.text().find("dhcp dhclient: no lease files"), std::string::npos);
}

TEST_F(LeaseFiles, NetworkdFilesAreNamedByInterfaceIndex) {
  write("2",
        "# This is private data. Do not parse.\nADDRESS=10.0.0.2\nOPTION_252=" +
            hex("http://two.example/wpad.dat\n") + "\n",
        30);
  write("3", "ADDRESS=10.0.1.2\nOPTION_252=" + hex("http://three.example/") + "\n", 10);
  write("4", "ADDRESS=10.0.2.2\n", 5);
  write("5.tmp", "OPTION_252=" + hex("http://temporary.example/") + "\n", 1);
  EXPECT_EQ(read(networkd_lease_source(dir_.string(), machine_now)),
            (Urls{"http://three.example/", "http://two.example/wpad.dat"}));
  EXPECT_TRUE(read(networkd_lease_source((dir_ / "missing").string(), machine_now)).empty());
}

TEST_F(LeaseFiles, DhcpcdFilesAreRawRepliesJoinedWhole) {
  write("eth0.lease", overloaded_ack("http://pac.corp.", "example/wpad.dat"), 20);
  write("wlan0-Office.lease", overloaded_ack("http://wifi", ".example/\0"), 10);
  write("eth0.lease6", overloaded_ack("http://v6", ".example/"), 1);
  std::string cut = overloaded_ack("http://cut", ".example/");
  cut[109] = static_cast<char>(200);  // the file field's piece claims more than the field
  write("eth1.lease", cut, 5);
  write("eth2.lease", "not a DHCP message", 5);
  EXPECT_EQ(read(dhcpcd_lease_source(dir_.string(), machine_now)),
            (Urls{"http://wifi.example/", "http://pac.corp.example/wpad.dat"}));
}

TEST_F(LeaseFiles, OutOfTimeReadsNoMoreFiles) {
  write("dhclient.eth0.leases", lease("http://eth0.example/"), 1);
  EXPECT_TRUE(
      read(dhclient_lease_source({{dir_.string(), ""}}, machine_now), QueryClock::now()).empty());
  EXPECT_NE(capture_.text().find("out of time before"), std::string::npos);
}

// As a user who may not read them: run in a child that drops root, where the test has it.
TEST_F(LeaseFiles, UnreadableFilesAndDirectoriesAreSaidSo) {
  write("dhcpcd-private.lease", "x", 1);
  fs::permissions(dir_ / "dhcpcd-private.lease", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir_ / "closed");
  fs::permissions(dir_ / "closed", fs::perms::owner_all);
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const Trace trace = capture_.trace();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      _exit(2);
    }
    const QueryTime until = QueryClock::now() + 1s;
    const bool none =
        dhcpcd_lease_source(dir_.string(), machine_now).read(until, trace).empty() &&
        dhcpcd_lease_source((dir_ / "closed").string(), machine_now).read(until, trace).empty();
    _exit(none ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  const std::string t = capture_.text();
  EXPECT_NE(t.find("dhcpcd: \"" + (dir_ / "dhcpcd-private.lease").string() +
                   "\" not read: Permission denied"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("dhcpcd: \"" + (dir_ / "closed").string() + "\" not read: Permission denied"),
            std::string::npos)
      << t;
}

// The sources in their order, each reading its own client's files at the places Debian's
// packages keep them (the system's bus is not asked here: system_bus_test.cpp asks a bus).
TEST_F(LeaseFiles, SystemSourcesInTheirOrderAtDebiansPlaces) {
  write("run/systemd/netif/leases/2", "OPTION_252=" + hex("http://networkd.example/") + "\n", 1);
  write("var/lib/dhcp/dhclient.eth0.leases", lease("http://ifupdown.example/"), 30);
  write("var/lib/dhcp/dhcpd.leases", lease("http://isc-dhcp-server.example/"), 1);
  write("var/lib/dhclient/eth1.leases", lease("http://dhclient.example/"), 20);
  write("var/lib/NetworkManager/dhclient-4a1b-eth2.lease", lease("http://nm-dhclient.example/"),
        10);
  write("var/lib/NetworkManager/internal-4a1b-eth2.lease", lease("http://nm-internal.example/"), 1);
  write("var/lib/dhcpcd/eth3.lease", overloaded_ack("http://dhcpcd", ".example/"), 1);
  const std::vector<LeaseSource> sources = system_lease_sources(dir_.string(), machine_now);
  std::vector<std::string> names;
  for (const LeaseSource& s : sources)
    names.push_back(s.name);
  ASSERT_EQ(names,
            (std::vector<std::string>{"NetworkManager", "systemd-networkd", "dhclient", "dhcpcd"}));
  EXPECT_EQ(read(sources[1]), Urls{"http://networkd.example/"});
  EXPECT_EQ(read(sources[2]), (Urls{"http://nm-dhclient.example/", "http://dhclient.example/",
                                    "http://ifupdown.example/"}));
  EXPECT_EQ(read(sources[3]), Urls{"http://dhcpcd.example/"});
}

struct NetworkdCase {
  const char* name;
  std::string text;
  std::string expected;
};

void PrintTo(const NetworkdCase& c, std::ostream* os) {
  *os << c.name;
}

class NetworkdLease : public testing::TestWithParam<NetworkdCase> {};

TEST_P(NetworkdLease, ReadsTheHexOfOption252) {
  const std::string want = GetParam().expected;  // "" for none
  EXPECT_EQ(networkd_lease_wpad_url(GetParam().text),
            want.empty() ? std::nullopt : std::optional(want));
}

const std::string URL = "http://w.example/wpad.dat";

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkdLease,
    testing::Values(
        NetworkdCase{"plain", "OPTION_252=" + hex(URL) + "\n", URL},
        NetworkdCase{"no_final_newline", "ADDRESS=1.2.3.4\nOPTION_252=" + hex(URL), URL},
        NetworkdCase{"crlf", "OPTION_252=" + hex(URL) + "\r\n", URL},
        NetworkdCase{"nul_terminated", "OPTION_252=" + hex(URL + '\0') + "\n", URL},
        NetworkdCase{"upper_case_hex", "OPTION_252=687474703A2F2F772F\n", "http://w/"},
        NetworkdCase{"odd_digits", "OPTION_252=" + hex(URL) + "0\n", ""},
        NetworkdCase{"not_hex", "OPTION_252=" + URL + "\n", ""},
        NetworkdCase{"empty_value", "OPTION_252=\n", ""},
        NetworkdCase{"not_http", "OPTION_252=" + hex("file:///etc/passwd") + "\n", ""},
        NetworkdCase{"written_twice",
                     "OPTION_252=" + hex(URL) + "\nOPTION_252=" + hex("http://other/") + "\n", ""},
        NetworkdCase{"other_option", "OPTION_224=" + hex(URL) + "\n", ""},
        NetworkdCase{"key_inside_a_line", "X_OPTION_252=" + hex(URL) + "\n", ""},
        NetworkdCase{"commented_out", "#OPTION_252=" + hex(URL) + "\n", ""},
        NetworkdCase{"empty_file", "", ""}));

}  // namespace
