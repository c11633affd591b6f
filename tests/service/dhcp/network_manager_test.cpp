// The NetworkManager source over a fake bus, and the system bus client where the library,
// the bus or its answer is missing.
#include "service/dhcp/network_manager.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "service/dhcp/lease_sources.h"
#include "service/dhcp/system_bus.h"
#include "tests/service/dhcp/trace_capture.h"

namespace {

using Urls = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

// NetworkManager's objects as a map from "path interface property" to a value; a key
// that is missing is a failed call.
class FakeBus : public NetworkManagerBus {
 public:
  std::map<std::string, std::vector<std::string>> paths;
  std::map<std::string, Entries> entries;
  int reads = 0;

  Result<std::vector<std::string>> object_paths(const std::string& path, const char* interface,
                                                const char* property) override {
    ++reads;
    const auto it = paths.find(path + " " + interface + " " + property);
    if (it == paths.end())
      return Failure{"org.freedesktop.DBus.Error.UnknownObject"};
    return it->second;
  }
  Result<Entries> string_entries(const std::string& path, const char* interface,
                                 const char* property) override {
    ++reads;
    const auto it = entries.find(path + " " + interface + " " + property);
    if (it == entries.end())
      return Failure{"no reply in time"};
    return it->second;
  }

  void connection(const std::string& active, const std::string& config) {
    paths[active + " org.freedesktop.NetworkManager.Connection.Active Dhcp4Config"] = {config};
  }
  void options(const std::string& config, Entries values) {
    entries[config + " org.freedesktop.NetworkManager.DHCP4Config Options"] = std::move(values);
  }
};

const std::string ROOT =
    "/org/freedesktop/NetworkManager org.freedesktop.NetworkManager ActiveConnections";
const std::string AC = "/org/freedesktop/NetworkManager/ActiveConnection/";
const std::string DC = "/org/freedesktop/NetworkManager/DHCP4Config/";

TEST(NetworkManagerWpad, EveryActiveConnectionInOrder) {
  FakeBus bus;
  bus.paths[ROOT] = {AC + "1", AC + "2", AC + "3", AC + "4",
                     AC + "5", AC + "6", AC + "7", AC + "8"};
  bus.connection(AC + "1", DC + "1");
  bus.options(DC + "1", {{"ip_address", "10.0.0.2"}, {"wpad", "http://first.example/wpad.dat\n"}});
  bus.connection(AC + "2", "/");  // a static address: no DHCP
  // 3: the call fails.
  bus.connection(AC + "4", DC + "4");  // 4: options do not answer
  bus.connection(AC + "5", DC + "5");
  bus.options(DC + "5", {{"domain_name", "corp.example"}});
  bus.connection(AC + "6", DC + "6");
  bus.options(DC + "6", {{"wpad", "ftp://refused.example/"}});
  bus.connection(AC + "7", DC + "7");
  bus.options(DC + "7", {{"wpad", "http://first.example/wpad.dat"}, {"x", "http://x/"}});
  // With dhclient as NetworkManager's client, a value ending in a line feed comes as hex.
  bus.connection(AC + "8", DC + "8");
  bus.options(DC + "8", {{"wpad", "68:74:74:70:3a:2f:2f:68:2e:65:78:2f:a"}});
  TraceCapture capture;
  EXPECT_EQ(network_manager_wpad_urls(bus, capture.trace()),
            (Urls{"http://first.example/wpad.dat", "http://h.ex/"}));
  const std::string trace = capture.text();
  for (const std::string& expected : std::vector<std::string>{
           "\"" + AC + "1\": option wpad \"http://first.example/wpad.dat\\x0a\"",
           "\"" + AC + "2\": no DHCP4 configuration",
           "\"" + AC + "3\": no answer: org.freedesktop.DBus.Error.UnknownObject",
           "\"" + AC + "4\": no answer: no reply in time", "\"" + AC + "5\": no option wpad",
           "\"" + AC + "6\": option wpad \"ftp://refused.example/\" refused"}) {
    EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;
  }
}

TEST(NetworkManagerWpad, NoNetworkManagerOrNoConnection) {
  FakeBus bus;
  TraceCapture capture;
  EXPECT_TRUE(network_manager_wpad_urls(bus, capture.trace()).empty());
  bus.paths[ROOT] = {};
  EXPECT_TRUE(network_manager_wpad_urls(bus, capture.trace()).empty());
  EXPECT_NE(capture.text().find("no answer: org.freedesktop.DBus.Error.UnknownObject"),
            std::string::npos);
  EXPECT_NE(capture.text().find("no active connection"), std::string::npos);
}

TEST(NetworkManagerWpad, AHugeListCostsABoundedNumberOfReads) {
  FakeBus bus;
  bus.paths[ROOT] = std::vector<std::string>(100000, AC + "1");
  network_manager_wpad_urls(bus, Trace());
  EXPECT_LE(bus.reads, 100);
}

// The system bus client, with the bus address pointed at a socket of the test's own.
class SystemBusClient : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/proxyscout-bus-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    had_address_ = old != nullptr;
    if (old)
      old_address_ = old;
  }
  void TearDown() override {
    if (listener_ >= 0)
      close(listener_);
    if (had_address_)
      setenv("DBUS_SYSTEM_BUS_ADDRESS", old_address_.c_str(), 1);
    else
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void point_bus_at(const std::string& path) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
  }
  // A socket that accepts connections and never says a word.
  void listen_silently(const std::string& path) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener_, 4), 0);
  }
  Urls read(const char* library, QueryClock::duration budget, double& took_ms) {
    const QueryTime start = QueryClock::now();
    Urls urls =
        network_manager_lease_source(library, machine_now).read(start + budget, capture_.trace());
    took_ms = std::chrono::duration<double, std::milli>(QueryClock::now() - start).count();
    return urls;
  }

  std::filesystem::path dir_;
  int listener_ = -1;
  bool had_address_ = false;
  std::string old_address_;
  TraceCapture capture_;
};

// A library that is not there, or is there without sd-bus in it.
TEST_F(SystemBusClient, MissingOrForeignLibraryIsNoAnswer) {
  point_bus_at((dir_ / "bus").string());
  const std::pair<const char*, const char*> cases[] = {
      {"libproxyscout-absent.so.0", "dhcp NetworkManager: not asked: libproxyscout-absent.so.0"},
      {"libc.so.6", "dhcp NetworkManager: not asked: libc.so.6 lacks the sd-bus functions"},
  };
  for (const auto& [library, traced] : cases) {
    double ms = 0;
    EXPECT_TRUE(read(library, 1s, ms).empty()) << library;
    EXPECT_NE(capture_.text().find(traced), std::string::npos) << capture_.text();
  }
}

TEST_F(SystemBusClient, MissingBusIsNoAnswer) {
  point_bus_at((dir_ / "no-such-socket").string());
  double ms = 0;
  EXPECT_TRUE(read("libsystemd.so.0", 1s, ms).empty());
  EXPECT_LT(ms, 100);
  EXPECT_NE(capture_.text().find("dhcp NetworkManager: not asked: no system bus: No such file"),
            std::string::npos)
      << capture_.text();
}

TEST_F(SystemBusClient, BusThatNeverAnswersIsLeftByTheDeadline) {
  const std::string socket_path = (dir_ / "silent").string();
  listen_silently(socket_path);
  point_bus_at(socket_path);
  double ms = 0;
  EXPECT_TRUE(read("libsystemd.so.0", 150ms, ms).empty());
  std::printf("[ measured ] NetworkManager source on a silent bus: %.1f ms\n", ms);
  EXPECT_GE(ms, 140);
  EXPECT_LT(ms, 250);
  EXPECT_NE(capture_.text().find("no answer: no answer in time"), std::string::npos)
      << capture_.text();
}

}  // namespace
