#include "service/common/child_call.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

using std::chrono::steady_clock;

// A request is its length and its bytes; an answer is a status byte, the length and the
// bytes, so one child can answer several requests in turn.
constexpr char CHILD_SUCCEEDED = '1';
constexpr char CHILD_FAILED = '0';
using Length = std::uint64_t;

int milliseconds_until(steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Without a deadline the call blocks (the child's side, killed from outside).
bool wait_for(int fd, short events, const steady_clock::time_point* deadline) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    const int ready = poll(&pfd, 1, deadline ? milliseconds_until(*deadline) : -1);
    if (ready < 0 && errno == EINTR)
      continue;
    return ready > 0;
  }
}

// MSG_NOSIGNAL: a child that died must not take the host down with SIGPIPE.
bool send_all(int fd, const char* data, std::size_t size,
              const steady_clock::time_point* deadline) {
  while (size > 0) {
    if (!wait_for(fd, POLLOUT, deadline))
      return false;
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool receive_all(int fd, char* data, std::size_t size, const steady_clock::time_point* deadline) {
  while (size > 0) {
    if (!wait_for(fd, POLLIN, deadline))
      return false;
    const ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Another child's channel or a socket of the host's is no business of this child's.
void close_descriptors_but(std::vector<int> kept) {
  kept.push_back(STDERR_FILENO);
  std::sort(kept.begin(), kept.end());
  unsigned next = 0;
  for (const int fd : kept) {
    if (fd >= static_cast<int>(next)) {
      if (fd > static_cast<int>(next))
        close_range(next, static_cast<unsigned>(fd) - 1, 0);
      next = static_cast<unsigned>(fd) + 1;
    }
  }
  close_range(next, ~0U, 0);
}

ChildWork refuse_all() {
  return [](const std::string&, std::string&) { return false; };
}

[[noreturn]] void serve(int fd, const std::function<ChildWork()>& prepare,
                        const std::optional<ChildConfinement>& confinement) {
  // Should the host die mid-query, its children go with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::vector<int> kept{STDIN_FILENO, STDOUT_FILENO, fd};
  if (confinement && confinement->trace().enabled())
    kept.push_back(confinement->trace().fd());
  close_descriptors_but(kept);
  const ChildWork work = !confinement || confinement->apply() ? prepare() : refuse_all();
  for (;;) {
    Length length = 0;
    if (!receive_all(fd, reinterpret_cast<char*>(&length), sizeof length, nullptr))
      _exit(0);
    std::string request(length, '\0');
    if (!receive_all(fd, request.data(), request.size(), nullptr))
      _exit(1);
    std::string result;
    const bool succeeded = work(request, result);
    if (!succeeded)
      result.clear();
    const char status = succeeded ? CHILD_SUCCEEDED : CHILD_FAILED;
    const Length size = result.size();
    if (!send_all(fd, &status, 1, nullptr) ||
        !send_all(fd, reinterpret_cast<const char*>(&size), sizeof size, nullptr) ||
        !send_all(fd, result.data(), result.size(), nullptr))
      _exit(1);
  }
}

}  // namespace

EarlyChild::EarlyChild(std::function<ChildWork()> prepare,
                       std::optional<ChildConfinement> confinement)
    : prepare_(std::move(prepare)), confinement_(std::move(confinement)) {
  start();
}

EarlyChild::~EarlyChild() {
  stop();
}

void EarlyChild::start() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    serve(fds[1], prepare_, confinement_);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  socket_ = fds[0];
}

void EarlyChild::abandon() {
  if (pid_ < 0 || killed_)
    return;
  close(socket_);
  socket_ = -1;
  kill(pid_, SIGKILL);
  killed_ = true;
}

void EarlyChild::stop() {
  if (pid_ < 0)
    return;
  abandon();
  // A host that ignores SIGCHLD leaves no status to collect: waitpid still waits for the end.
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  killed_ = false;
}

std::optional<std::string> EarlyChild::call(const std::string& request, std::size_t max_bytes,
                                            steady_clock::time_point deadline) {
  if (killed_)
    return std::nullopt;
  if (pid_ < 0)
    start();
  if (pid_ < 0)
    return std::nullopt;
  const Length length = request.size();
  char status = 0;
  Length size = 0;
  bool answered =
      send_all(socket_, reinterpret_cast<const char*>(&length), sizeof length, &deadline) &&
      send_all(socket_, request.data(), request.size(), &deadline) &&
      receive_all(socket_, &status, 1, &deadline) &&
      receive_all(socket_, reinterpret_cast<char*>(&size), sizeof size, &deadline) &&
      size <= max_bytes;
  std::string result;
  if (answered) {
    result.resize(size);
    answered = receive_all(socket_, result.data(), result.size(), &deadline);
  }
  if (!answered) {
    stop();
    return std::nullopt;
  }
  if (status != CHILD_SUCCEEDED)
    return std::nullopt;
  return result;
}

std::optional<std::string> call_in_child(const std::function<bool(std::string& result)>& work,
                                         std::size_t max_bytes, steady_clock::time_point deadline,
                                         std::optional<ChildConfinement> confinement) {
  EarlyChild child(
      [&] {
        return ChildWork([&](const std::string&, std::string& result) { return work(result); });
      },
      std::move(confinement));
  return child.call({}, max_bytes, deadline);
}
