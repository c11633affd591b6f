// The DHCP step against a real dnsmasq, in two network namespaces of our own joined by a
// veth pair. Each namespace is held by a child that dies with the test process, so the
// namespaces and the veth pair go away on every exit path, a crash included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service/dhcp/wpad.h"
#include "service/query/limits.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string SERVER_URL = "http://wpad.lab.test/wpad.dat";
const std::string LEASE_URL = "http://from-lease.lab.test/wpad.dat";
constexpr auto SETUP_LIMIT = std::chrono::seconds(5);

enum class Server { with_wpad, without_wpad, wpad_switched_off, none };

bool program_exists(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads one byte from fd within limit; false on timeout or end of file.
bool await_byte(int fd, Clock::duration limit) {
  pollfd p{fd, POLLIN, 0};
  const int ms =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
  char byte = 0;
  return poll(&p, 1, ms) == 1 && read(fd, &byte, 1) == 1;
}

void send_byte(int fd) {
  (void)!write(fd, "x", 1);
}

// A child in a new network namespace of its own, killed when the test process ends.
struct NamespaceChild {
  pid_t pid = -1;
  int to_child = -1;    // the parent's "go on" signals
  int from_child = -1;  // the child's "done" signals and its result

  ~NamespaceChild() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (to_child >= 0)
      close(to_child);
    if (from_child >= 0)
      close(from_child);
  }
};

// Forks a child that enters a new network namespace, reports it, waits for the parent,
// runs body(to_parent) and exits. The child never returns into the test.
template <typename Body>
bool start_namespace_child(NamespaceChild& child, Body body) {
  int down[2];
  int up[2];
  if (pipe2(down, O_CLOEXEC) != 0)
    return false;
  if (pipe2(up, O_CLOEXEC) != 0) {
    close(down[0]);
    close(down[1]);
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(1);
    close(down[1]);
    close(up[0]);
    // Without a namespace of our own nothing may be sent: stop here.
    if (unshare(CLONE_NEWNET) != 0)
      _exit(1);
    send_byte(up[1]);
    if (!await_byte(down[0], SETUP_LIMIT))
      _exit(1);
    body(down[0], up[1]);
    _exit(0);
  }
  close(down[0]);
  close(up[1]);
  child.pid = pid;
  child.to_child = down[1];
  child.from_child = up[0];
  return pid > 0 && await_byte(child.from_child, SETUP_LIMIT);
}

bool run_quietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool configure_link(const std::string& device, const std::string& address) {
  return run_quietly("ip link set lo up") &&
         run_quietly("ip addr add " + address + " dev " + device) &&
         run_quietly("ip link set " + device + " up");
}

void exec_dnsmasq(Server server) {
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  std::vector<std::string> args = {
      "dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--port=0", "--leasefile-ro",
      // Root throughout: a change of user would drop the death signal.
      "--user=root", "--pid-file=/dev/null", "--interface=s0", "--bind-interfaces",
      "--dhcp-range=10.77.0.0,static,255.255.255.0"};
  // No shell in between: quotes would go out as part of the value.
  if (server == Server::with_wpad)
    args.push_back("--dhcp-option=252," + SERVER_URL);
  // The value Windows sites hand out to switch WPAD off.
  if (server == Server::wpad_switched_off)
    args.push_back("--dhcp-option=252,\n");
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp("dnsmasq", argv.data());
  _exit(127);
}

// dnsmasq listens once its namespace has a socket on the DHCP server port.
bool await_dhcp_port(pid_t server) {
  const Clock::time_point until = Clock::now() + SETUP_LIMIT;
  while (Clock::now() < until) {
    std::ifstream udp("/proc/" + std::to_string(server) + "/net/udp");
    std::string line;
    while (std::getline(udp, line)) {
      if (line.find(":0043 ") != std::string::npos)
        return true;
    }
    usleep(10000);
  }
  return false;
}

struct StepResult {
  bool ran = false;
  std::vector<std::string> urls;
  double milliseconds = 0;
};

// The DHCP step in a client namespace whose one link leads to a server namespace.
class DhcpExchange : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to create network namespaces";
    if (!program_exists("ip") || !program_exists("dnsmasq")) {
      GTEST_SKIP() << "needs ip (iproute2) and dnsmasq";
    }
    char name[] = "/tmp/proxyscout-lease-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    lease_dir_ = name;
    chmod(name, 0755);
    std::ofstream(lease_dir_ / "dhclient.c0.leases")
        << "lease {\n  interface \"c0\";\n  option wpad \"" << LEASE_URL << "\";\n}\n";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!lease_dir_.empty())
      fs::remove_all(lease_dir_, ignored);
  }

  StepResult run_step(Server server, bool privileged = true) {
    StepResult result;
    NamespaceChild server_ns;
    NamespaceChild client_ns;
    const bool started =
        start_namespace_child(server_ns,
                              [server](int, int up) {
                                if (!configure_link("s0", "10.77.0.1/24"))
                                  _exit(1);
                                send_byte(up);
                                if (server == Server::none) {
                                  for (;;)
                                    pause();
                                }
                                exec_dnsmasq(server);
                              }) &&
        start_namespace_child(client_ns, [this, privileged](int down, int up) {
          if (!configure_link("c0", "10.77.0.2/24"))
            _exit(1);
          send_byte(up);
          if (!await_byte(down, SETUP_LIMIT))
            _exit(1);
          if (!privileged && setresuid(65534, 65534, 65534) != 0)
            _exit(1);
          const Clock::time_point start = Clock::now();
          const std::vector<std::string> urls =
              dhcp_wpad_urls(start + DHCP_WAIT, {{lease_dir_.string(), "dhclient"}});
          const std::chrono::duration<double, std::milli> took = Clock::now() - start;
          std::string out = std::to_string(took.count()) + "\n";
          for (const std::string& u : urls)
            out += u + "\n";
          (void)!write(up, out.data(), out.size());
        });
    EXPECT_TRUE(started) << "namespace children did not start";
    if (!started)
      return result;
    const bool linked =
        run_quietly("ip link add s0 netns " + std::to_string(server_ns.pid) +
                    " type veth peer name c0 netns " + std::to_string(client_ns.pid));
    EXPECT_TRUE(linked) << "veth pair";
    if (!linked)
      return result;
    send_byte(server_ns.to_child);
    send_byte(client_ns.to_child);
    const bool configured = await_byte(server_ns.from_child, SETUP_LIMIT) &&
                            await_byte(client_ns.from_child, SETUP_LIMIT);
    EXPECT_TRUE(configured) << "addresses in the namespaces";
    if (!configured)
      return result;
    if (server != Server::none && !await_dhcp_port(server_ns.pid)) {
      ADD_FAILURE() << "dnsmasq did not start";
      return result;
    }
    send_byte(client_ns.to_child);

    std::string text;
    char buffer[4096];
    pollfd p{client_ns.from_child, POLLIN, 0};
    const Clock::time_point until = Clock::now() + SETUP_LIMIT;
    while (Clock::now() < until && poll(&p, 1, 100) >= 0) {
      if ((p.revents & (POLLIN | POLLHUP)) == 0)
        continue;
      const ssize_t got = read(client_ns.from_child, buffer, sizeof buffer);
      if (got <= 0)
        break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t first = text.find('\n');
    EXPECT_NE(first, std::string::npos) << "the client reported nothing";
    if (first == std::string::npos)
      return result;
    result.ran = true;
    result.milliseconds = std::atof(text.substr(0, first).c_str());
    for (std::size_t at = first + 1; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      result.urls.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return result;
  }

  static void report(const char* network, const StepResult& r) {
    std::printf("[ measured ] DHCP step, %s: %.1f ms\n", network, r.milliseconds);
  }

  fs::path lease_dir_;
};

using Urls = std::vector<std::string>;
const double WAIT_MS = std::chrono::duration<double, std::milli>(DHCP_WAIT).count();

TEST_F(DhcpExchange, ServerWithWpadOptionAnswersAtOnce) {
  const StepResult r = run_step(Server::with_wpad);
  ASSERT_TRUE(r.ran);
  report("server with option 252", r);
  EXPECT_EQ(r.urls, Urls{SERVER_URL});
  EXPECT_LT(r.milliseconds, WAIT_MS);
}

TEST_F(DhcpExchange, AckWithoutWpadIsAClearNo) {
  const StepResult r = run_step(Server::without_wpad);
  ASSERT_TRUE(r.ran);
  report("server without option 252", r);
  EXPECT_EQ(r.urls, Urls{}) << "the lease file must not overrule the network";
  EXPECT_LT(r.milliseconds, WAIT_MS) << "ends when every interface has answered";
}

TEST_F(DhcpExchange, InvalidWpadValueIsAClearNo) {
  const StepResult r = run_step(Server::wpad_switched_off);
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.urls, Urls{});
  EXPECT_LT(r.milliseconds, WAIT_MS);
}

TEST_F(DhcpExchange, NoServerWaitsThenReadsLeases) {
  const StepResult r = run_step(Server::none);
  ASSERT_TRUE(r.ran);
  report("no DHCP server", r);
  EXPECT_EQ(r.urls, Urls{LEASE_URL});
  EXPECT_GE(r.milliseconds, WAIT_MS - 1);
  EXPECT_LT(r.milliseconds, WAIT_MS + 250);
}

TEST_F(DhcpExchange, WithoutTheClientPortReadsLeases) {
  const StepResult r = run_step(Server::with_wpad, false);
  ASSERT_TRUE(r.ran);
  report("client port not bindable", r);
  EXPECT_EQ(r.urls, Urls{LEASE_URL});
  EXPECT_LT(r.milliseconds, WAIT_MS);
}

}  // namespace
