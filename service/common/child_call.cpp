#include "service/common/child_call.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

using std::chrono::steady_clock;

// A request is its length and its bytes; an answer is a status byte, the length and the
// bytes, so one child can answer several requests in turn.
constexpr char CHILD_SUCCEEDED = '1';
constexpr char CHILD_FAILED = '0';
// A question from the child: the length and the bytes follow; the parent's answer is a
// length and bytes, like a request.
constexpr char CHILD_ASKS = '?';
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

// The child's end of the socket, once it serves requests.
int parent_socket = -1;

bool send_block(int fd, const std::string& bytes, const steady_clock::time_point* deadline) {
  const Length length = bytes.size();
  return send_all(fd, reinterpret_cast<const char*>(&length), sizeof length, deadline) &&
         send_all(fd, bytes.data(), bytes.size(), deadline);
}

bool receive_block(int fd, std::string& bytes, std::size_t max_bytes,
                   const steady_clock::time_point* deadline) {
  Length length = 0;
  if (!receive_all(fd, reinterpret_cast<char*>(&length), sizeof length, deadline) ||
      length > max_bytes)
    return false;
  bytes.resize(length);
  return receive_all(fd, bytes.data(), bytes.size(), deadline);
}

[[noreturn]] void serve(int fd, const std::function<ChildWork()>& prepare) {
  // Should the host die mid-query, its children go with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  parent_socket = fd;
  const ChildWork work = prepare();
  for (;;) {
    std::string request;
    if (!receive_block(fd, request, SIZE_MAX, nullptr))
      _exit(0);
    std::string result;
    const bool succeeded = work(request, result);
    if (!succeeded)
      result.clear();
    const char status = succeeded ? CHILD_SUCCEEDED : CHILD_FAILED;
    if (!send_all(fd, &status, 1, nullptr) || !send_block(fd, result, nullptr))
      _exit(1);
  }
}

}  // namespace

EarlyChild::EarlyChild(std::function<ChildWork()> prepare) : prepare_(std::move(prepare)) {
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
    serve(fds[1], prepare_);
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

std::optional<std::string> ask_parent(const std::string& question) {
  const char status = CHILD_ASKS;
  std::string answer;
  if (parent_socket < 0 || !send_all(parent_socket, &status, 1, nullptr) ||
      !send_block(parent_socket, question, nullptr) ||
      !receive_block(parent_socket, answer, SIZE_MAX, nullptr))
    return std::nullopt;
  return answer;
}

std::optional<std::string> EarlyChild::call(const std::string& request, std::size_t max_bytes,
                                            steady_clock::time_point deadline,
                                            const ChildQuestions& questions) {
  if (killed_)
    return std::nullopt;
  if (pid_ < 0)
    start();
  if (pid_ < 0)
    return std::nullopt;
  char status = 0;
  std::string result;
  bool answered = send_block(socket_, request, &deadline);
  while (answered) {
    answered = receive_all(socket_, &status, 1, &deadline) &&
               receive_block(socket_, result, max_bytes, &deadline);
    if (!answered || status != CHILD_ASKS)
      break;
    // A child that asks without end is cut off at the deadline too.
    answered = steady_clock::now() < deadline &&
               send_block(socket_, questions ? questions(result) : std::string(), &deadline);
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
                                         std::size_t max_bytes, steady_clock::time_point deadline) {
  EarlyChild child([&] {
    return ChildWork([&](const std::string&, std::string& result) { return work(result); });
  });
  return child.call({}, max_bytes, deadline);
}
