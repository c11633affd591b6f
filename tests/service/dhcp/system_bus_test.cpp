// The NetworkManager source against a private dbus-daemon and a stand-in NetworkManager
// served with sd-bus in a child: the property types a real one sends, and one that hangs.
#include "service/dhcp/system_bus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "service/dhcp/lease_sources.h"
#include "tests/service/dhcp/trace_capture.h"
#include "tests/service/support/forked_child.h"

namespace {

namespace fs = std::filesystem;
using Urls = std::vector<std::string>;
using namespace std::chrono_literals;

const std::string ROOT = "/org/freedesktop/NetworkManager";
const std::string ACTIVE = ROOT + "/ActiveConnection/";
const std::string CONFIG = ROOT + "/DHCP4Config/1";
const std::string URL = "http://nm.example/wpad.dat";

int get_property(sd_bus*, const char* path, const char*, const char* property,
                 sd_bus_message* reply, void*, sd_bus_error*) {
  const std::string p = path;
  const std::string name = property;
  if (p == ROOT && name == "ActiveConnections") {
    return sd_bus_message_append(reply, "ao", 2, (ACTIVE + "1").c_str(), (ACTIVE + "2").c_str());
  }
  if (name == "Dhcp4Config")
    return sd_bus_message_append(reply, "o", p == ACTIVE + "1" ? CONFIG.c_str() : "/");
  // Entries of other types around the one read, as NetworkManager's own are all strings.
  return sd_bus_message_append(reply, "a{sv}", 3, "expiry", "t", std::uint64_t{1766400000}, "wpad",
                               "s", (URL + "\n").c_str(), "domain_name", "s", "corp.example");
}

const sd_bus_vtable NM_VTABLE[] = {SD_BUS_VTABLE_START(0),
                                   SD_BUS_PROPERTY("ActiveConnections", "ao", get_property, 0, 0),
                                   SD_BUS_VTABLE_END};
const sd_bus_vtable ACTIVE_VTABLE[] = {SD_BUS_VTABLE_START(0),
                                       SD_BUS_PROPERTY("Dhcp4Config", "o", get_property, 0, 0),
                                       SD_BUS_VTABLE_END};
const sd_bus_vtable CONFIG_VTABLE[] = {SD_BUS_VTABLE_START(0),
                                       SD_BUS_PROPERTY("Options", "a{sv}", get_property, 0, 0),
                                       SD_BUS_VTABLE_END};

// The stand-in: takes NetworkManager's name, says so on ready, then serves or hangs.
[[noreturn]] void serve_network_manager(bool hang, int ready) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0)
    _exit(1);
  const char* nm = "org.freedesktop.NetworkManager";
  bool ok = sd_bus_add_object_vtable(bus, nullptr, ROOT.c_str(), nm, NM_VTABLE, nullptr) >= 0;
  for (const std::string& a : {ACTIVE + "1", ACTIVE + "2"}) {
    ok = ok && sd_bus_add_object_vtable(bus, nullptr, a.c_str(),
                                        "org.freedesktop.NetworkManager.Connection.Active",
                                        ACTIVE_VTABLE, nullptr) >= 0;
  }
  ok = ok && sd_bus_add_object_vtable(bus, nullptr, CONFIG.c_str(),
                                      "org.freedesktop.NetworkManager.DHCP4Config", CONFIG_VTABLE,
                                      nullptr) >= 0;
  if (!ok || sd_bus_request_name(bus, nm, 0) < 0)
    _exit(1);
  (void)!write(ready, "r", 1);
  for (;;) {
    if (hang) {
      pause();
      continue;
    }
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0)
      _exit(1);
    if (r == 0)
      sd_bus_wait(bus, UINT64_MAX);
  }
}

bool await_byte(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  char c = 0;
  return poll(&p, 1, ms) == 1 && read(fd, &c, 1) == 1;
}

class PrivateBus : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "needs dbus-daemon";
    char name[] = "/tmp/proxyscout-dbus-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    const std::string socket = (dir_ / "bus").string();
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><listen>unix:path="
        << socket
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    const std::string print = "--print-address=" + std::to_string(pipe_fds[1]);
    daemon_ = fork_child([&] {
      fcntl(pipe_fds[1], F_SETFD, 0);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile", "--nosyslog", config.c_str(),
             print.c_str(), static_cast<char*>(nullptr));
    });
    close(pipe_fds[1]);
    const bool up = await_byte(pipe_fds[0], 5000);
    close(pipe_fds[0]);
    ASSERT_TRUE(up) << "dbus-daemon did not start";
    old_address_ = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
  }
  void TearDown() override {
    for (pid_t pid : {service_, daemon_}) {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    if (old_address_ != nullptr)
      setenv("DBUS_SYSTEM_BUS_ADDRESS", old_address_, 1);
    else
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::error_code ignored;
    if (!dir_.empty())
      fs::remove_all(dir_, ignored);
  }
  void start_network_manager(bool hang) {
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    service_ = fork_child([&] { serve_network_manager(hang, pipe_fds[1]); });
    close(pipe_fds[1]);
    const bool up = await_byte(pipe_fds[0], 5000);
    close(pipe_fds[0]);
    ASSERT_TRUE(up) << "the stand-in NetworkManager did not start";
  }
  Urls read(QueryClock::duration budget) {
    const QueryTime start = QueryClock::now();
    Urls urls = network_manager_lease_source("libsystemd.so.0", machine_now)
                    .read(start + budget, capture_.trace());
    took_ms_ = std::chrono::duration<double, std::milli>(QueryClock::now() - start).count();
    return urls;
  }

  fs::path dir_;
  pid_t daemon_ = -1;
  pid_t service_ = -1;
  const char* old_address_ = nullptr;
  double took_ms_ = 0;
  TraceCapture capture_;
};

TEST_F(PrivateBus, ReadsTheActiveConnectionsWpadOption) {
  start_network_manager(false);
  EXPECT_EQ(read(1s), Urls{URL});
  std::printf("[ measured ] NetworkManager source, one connection with wpad: %.1f ms\n", took_ms_);
  const std::string t = capture_.text();
  EXPECT_NE(t.find("\"" + ACTIVE + "2\": no DHCP4 configuration"), std::string::npos) << t;
}

TEST_F(PrivateBus, NoNetworkManagerOnTheBus) {
  EXPECT_TRUE(read(1s).empty());
  EXPECT_LT(took_ms_, 100);
  EXPECT_NE(capture_.text().find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos)
      << capture_.text();
}

TEST_F(PrivateBus, HangingNetworkManagerIsLeftByTheDeadline) {
  start_network_manager(true);
  EXPECT_TRUE(read(150ms).empty());
  EXPECT_GE(took_ms_, 140);
  EXPECT_LT(took_ms_, 250);
}

}  // namespace
