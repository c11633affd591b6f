#include "tests/service/support/isolated_run.h"

#include <arpa/inet.h>
#include <grp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int CHILD_WAIT_MS = 10000;

bool bring_loopback_up() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  if (fd >= 0)
    close(fd);
  return up;
}

int dns_server_socket() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return -1;
  return fd;
}

std::mutex questions_lock;
std::string questions;

// The question's name in dotted form.
std::string question_name(const unsigned char* packet, std::size_t size) {
  std::string name;
  for (std::size_t at = 12; at < size && packet[at] != 0;) {
    const std::size_t length = packet[at];
    if (at + 1 + length > size)
      break;
    name.append(reinterpret_cast<const char*>(packet) + at + 1, length).append(".");
    at += 1 + length;
  }
  return name;
}

// Answers every question with its own header marked "response, no such name".
void answer_nxdomain(int fd) {
  for (;;) {
    unsigned char packet[512];
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t n =
        recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (n < 12)
      continue;
    {
      const std::lock_guard<std::mutex> hold(questions_lock);
      questions += question_name(packet, static_cast<std::size_t>(n)) + "\n";
    }
    packet[2] = 0x81;  // response, recursion desired
    packet[3] = 0x83;  // recursion available, NXDOMAIN
    sendto(fd, packet, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from),
           from_size);
  }
}

// The namespace's own view of a system file; mounts stay private to it. Readable by all,
// as the real one is: a confined child reads it as nobody.
bool mount_text_over(const char* target, const std::string& text) {
  char path[] = "/tmp/isolated-file-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || fchmod(fd, 0644) != 0)
    return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  const bool mounted = written && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       mount(path, target, nullptr, MS_BIND, nullptr) == 0;
  unlink(path);
  return mounted;
}

bool point_resolver_at_loopback() {
  return mount_text_over(
      "/etc/resolv.conf",
      "nameserver 127.0.0.1\nsearch search.test\noptions timeout:5 attempts:2\n");
}

bool isolate(IsolatedNetwork network) {
  // Without root, a user namespace gives the same powers inside it only.
  const bool unshared = unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 ||
                        unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) == 0;
  if (!unshared || !bring_loopback_up() || !point_resolver_at_loopback())
    return false;
  if (network == IsolatedNetwork::NO_DNS)
    return true;
  const int server = dns_server_socket();
  if (server < 0)
    return false;
  if (network == IsolatedNetwork::NXDOMAIN_DNS)
    std::thread(answer_nxdomain, server).detach();
  return true;
}

}  // namespace

std::string isolated_dns_questions() {
  const std::lock_guard<std::mutex> hold(questions_lock);
  return questions;
}

bool isolated_hosts_file(const std::string& text) {
  return mount_text_over("/etc/hosts", text);
}

bool isolated_nsswitch_file(const std::string& text) {
  return mount_text_over("/etc/nsswitch.conf", text);
}

std::function<bool()> isolated_network(IsolatedNetwork network) {
  return [network] { return isolate(network); };
}

bool become_nobody() {
  const passwd* user = getpwnam("nobody");
  const group* grp = getgrnam("nogroup");
  return geteuid() == 0 && user && grp && setgroups(0, nullptr) == 0 &&
         setresgid(grp->gr_gid, grp->gr_gid, grp->gr_gid) == 0 &&
         setresuid(user->pw_uid, user->pw_uid, user->pw_uid) == 0;
}

IsolatedText IsolatedText::of(const std::string& text) {
  IsolatedText out{};
  std::strncpy(out.text, text.c_str(), sizeof out.text - 1);
  return out;
}

IsolatedRun run_isolated_bytes(const std::function<bool()>& setup,
                               const std::function<void(void* out)>& body, void* out,
                               std::size_t size) {
  int fds[2];
  if (pipe(fds) != 0)
    return IsolatedRun::FAILED;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return IsolatedRun::FAILED;
  }
  if (pid == 0) {
    close(fds[0]);
    const char isolated = setup() ? 1 : 0;
    (void)!write(fds[1], &isolated, 1);
    if (isolated) {
      body(out);
      (void)!write(fds[1], out, size);
    }
    _exit(0);
  }
  close(fds[1]);
  char isolated = -1;
  pollfd ready{fds[0], POLLIN, 0};
  if (poll(&ready, 1, CHILD_WAIT_MS) != 1 || read(fds[0], &isolated, 1) != 1)
    isolated = -1;
  std::size_t got = 0;
  while (isolated == 1 && got < size && poll(&ready, 1, CHILD_WAIT_MS) == 1) {
    const ssize_t n = read(fds[0], static_cast<char*>(out) + got, size - got);
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  const bool done = isolated == 1 && got == size;
  close(fds[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (isolated == 0)
    return IsolatedRun::SKIPPED;
  return done ? IsolatedRun::DONE : IsolatedRun::FAILED;
}
