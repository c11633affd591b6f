// The DHCP step on the machine's UDP sockets, against a real dnsmasq, in two network
// namespaces of our own joined by a veth pair: what the fake link's tables
// (wpad_step*_test.cpp) cannot show. The broadcast INFORM and the server's unicast ACK, the
// poll's bound on the machine's clock, another socket on the client port, a port that an
// ordinary user cannot bind. Each namespace is held by a child that dies with the test
// process, so the namespaces and the veth pair go away on every exit path, a crash included.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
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

#include "service/common/limits.h"
#include "service/dhcp/dhcp_step.h"
#include "service/dhcp/interfaces.h"
#include "service/dhcp/udp_inform_transport.h"
#include "tests/service/dhcp/trace_capture.h"
#include "tests/service/support/forked_child.h"

namespace {

namespace fs = std::filesystem;

const std::string SERVER_URL = "http://wpad.lab.test/wpad.dat";
const std::string LEASE_URL = "http://from-lease.lab.test/wpad.dat";
constexpr auto SETUP_LIMIT = std::chrono::seconds(5);

enum class Server { with_wpad, none };

bool program_exists(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads one byte from fd within limit; false on timeout or end of file.
bool await_byte(int fd, QueryClock::duration limit) {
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
  const pid_t pid = fork_child([&] {
    close(down[1]);
    close(up[0]);
    // Without a namespace of our own nothing may be sent: stop here.
    if (unshare(CLONE_NEWNET) != 0)
      _exit(1);
    send_byte(up[1]);
    if (!await_byte(down[0], SETUP_LIMIT))
      _exit(1);
    body(down[0], up[1]);
  });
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
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp("dnsmasq", argv.data());
  _exit(127);
}

// dnsmasq listens once its namespace has a socket on the DHCP server port.
bool await_dhcp_port(pid_t server) {
  const QueryTime until = QueryClock::now() + SETUP_LIMIT;
  while (QueryClock::now() < until) {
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

// A socket on the client port bound to address, sharing the port as DHCP clients do; left
// open for the child's life.
bool hold_client_port(const char* address) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(68);
  return fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
         inet_pton(AF_INET, address, &local.sin_addr) == 1 &&
         bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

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
  }
  // The lease sources are read beside every round: only the cases about them have one.
  void write_lease() const {
    std::ofstream(lease_dir_ / "dhclient.c0.leases")
        << "lease {\n  interface \"c0\";\n  option wpad \"" << LEASE_URL << "\";\n}\n";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!lease_dir_.empty())
      fs::remove_all(lease_dir_, ignored);
  }

  // port_taken: another socket holds the client port on the client's own address, as the
  // machine's DHCP client does once it has its lease, and so gets the unicast replies.
  StepResult run_step(Server server, bool privileged = true, bool port_taken = false) {
    StepResult result;
    NamespaceChild server_ns;
    NamespaceChild client_ns;
    const bool started =
        start_namespace_child(server_ns,
                              [server](int, int up) {
                                if (!configure_link("s0", "10.77.0.1/24"))
                                  _exit(1);
                                if (server == Server::none) {
                                  send_byte(up);
                                  for (;;)
                                    pause();
                                }
                                send_byte(up);
                                exec_dnsmasq(server);
                              }) &&
        start_namespace_child(client_ns, [this, privileged, port_taken](int down, int up) {
          if (!configure_link("c0", "10.77.0.2/24"))
            _exit(1);
          send_byte(up);
          if (!await_byte(down, SETUP_LIMIT))
            _exit(1);
          if (port_taken && !hold_client_port("10.77.0.2"))
            _exit(1);
          if (!privileged && setresuid(65534, 65534, 65534) != 0)
            _exit(1);
          const QueryTime start = QueryClock::now();
          std::vector<LeaseSource> sources;
          sources.push_back(
              dhclient_lease_source({{lease_dir_.string(), "dhclient"}}, machine_now));
          UdpInformTransport udp(machine_now);
          InformMemory memory;
          const std::vector<DiscoveredUrl> found = dhcp_step_urls(
              udp, dhcp_interfaces(), sources, memory, start + DHCP_STEP_LIMIT, capture_.trace());
          const std::chrono::duration<double, std::milli> took = QueryClock::now() - start;
          std::string out = std::to_string(took.count()) + "\n";
          for (const DiscoveredUrl& u : found)
            out += u.url + "\n";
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
    const QueryTime until = QueryClock::now() + SETUP_LIMIT;
    while (QueryClock::now() < until && poll(&p, 1, 100) >= 0) {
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

  std::string trace() const { return capture_.text(); }

  // On a machine under load a server that is up may still miss both INFORMs of a step; a
  // step that heard no reply at all is run again, a bounded number of times.
  StepResult run_answered(Server server) {
    StepResult r;
    for (int attempt = 0; attempt < 3; ++attempt) {
      capture_.clear();
      r = run_step(server);
      const std::string t = trace();
      if (!r.ran || t.find("ACK from") != std::string::npos ||
          t.find("NAK from") != std::string::npos)
        break;
    }
    return r;
  }

  fs::path lease_dir_;
  TraceCapture capture_;  // the client child writes to it, the test reads it
};

using Urls = std::vector<std::string>;
const double WAIT_MS = std::chrono::duration<double, std::milli>(DHCP_WAIT).count();

bool has(const std::string& trace, const std::string& text) {
  return trace.find(text) != std::string::npos;
}

TEST_F(DhcpExchange, ServerWithWpadOptionAnswersAtOnce) {
  const StepResult r = run_answered(Server::with_wpad);
  ASSERT_TRUE(r.ran);
  report("server with option 252", r);
  EXPECT_EQ(r.urls, Urls{SERVER_URL});
  EXPECT_LT(r.milliseconds, WAIT_MS) << "a URL ends the wait at once";
  const std::string t = trace();
  EXPECT_FALSE(has(t, "listening")) << t;
  EXPECT_TRUE(has(t, "dhcp c0: DHCPINFORM sent from 10.77.0.2")) << t;
  EXPECT_TRUE(has(t, "dhcp c0: ACK from 10.77.0.1, option 252 \"" + SERVER_URL + "\"")) << t;
}

// The poll keeps the round's bound on the machine's clock, the socket sends the repeat, and
// the client port's only socket is the step's own.
TEST_F(DhcpExchange, NoServerWaitsOutTheRound) {
  const StepResult r = run_step(Server::none);
  ASSERT_TRUE(r.ran);
  report("no DHCP server, no lease", r);
  EXPECT_EQ(r.urls, Urls{});
  EXPECT_GE(r.milliseconds, WAIT_MS - 1);
  EXPECT_LT(r.milliseconds, WAIT_MS + 250);
  const std::string t = trace();
  EXPECT_TRUE(has(t, "dhcp c0: DHCPINFORM sent again")) << t;
  EXPECT_TRUE(has(t, "dhcp c0: no answer")) << t;
  EXPECT_FALSE(has(t, "another socket")) << t;
  EXPECT_TRUE(has(t, "dhcp dhclient: 0 URLs")) << t;
}

// The machine's DHCP client takes the ACK, and the trace says where the answer went.
TEST_F(DhcpExchange, PortHeldByAnotherSocketIsNamed) {
  const StepResult r = run_step(Server::with_wpad, true, true);
  ASSERT_TRUE(r.ran);
  report("client port held by another socket", r);
  EXPECT_EQ(r.urls, Urls{});
  EXPECT_GE(r.milliseconds, WAIT_MS - 1);
  const std::string t = trace();
  EXPECT_TRUE(has(t, "dhcp c0: no answer: another socket on the client port takes its replies"))
      << t;
  EXPECT_FALSE(has(t, "ACK from")) << t;
}

TEST_F(DhcpExchange, WithoutTheClientPortReadsLeases) {
  write_lease();
  const StepResult r = run_step(Server::with_wpad, false);
  ASSERT_TRUE(r.ran);
  report("client port not bindable", r);
  EXPECT_EQ(r.urls, Urls{LEASE_URL});
  EXPECT_LT(r.milliseconds, WAIT_MS);
  const std::string t = trace();
  EXPECT_TRUE(has(t, "dhcp c0: not asked: cannot bind")) << t;
  EXPECT_TRUE(has(t, "dhcp no interface asked: reading the lease sources")) << t;
}

}  // namespace
