#include "tests/service/support/silent_dns_namespace.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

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

// A socket on 127.0.0.1:53 that takes every question and answers none.
bool open_silent_dns_server() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// The namespace's own view of /etc/resolv.conf; mounts stay private to it.
bool point_resolver_at_loopback() {
  char path[] = "/tmp/silent-dns-resolv-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return false;
  const char text[] = "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n";
  const bool written = write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
  close(fd);
  const bool mounted = written && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  unlink(path);
  return mounted;
}

bool isolate(bool silent_server) {
  return unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 && bring_loopback_up() &&
         (!silent_server || open_silent_dns_server()) && point_resolver_at_loopback();
}

}  // namespace

IsolatedOutcome run_with_silent_dns(const std::function<void(std::string& report)>& body) {
  return run_forked([] { return isolate(true); }, "cannot make a network and mount namespace here",
                    body);
}

IsolatedOutcome run_without_dns(const std::function<void(std::string& report)>& body) {
  return run_forked([] { return isolate(false); }, "cannot make a network and mount namespace here",
                    body);
}
