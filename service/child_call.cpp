#include "service/child_call.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The child writes one status byte and then its result, all at the end, so the parent
// needs no exit status (a host that ignores SIGCHLD leaves none to collect).
constexpr char CHILD_SUCCEEDED = '1';
constexpr char CHILD_FAILED = '0';

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void run_child(int fd, const std::function<bool(std::string&)>& work) {
  std::string result;
  const bool succeeded = work(result);
  const char status = succeeded ? CHILD_SUCCEEDED : CHILD_FAILED;
  const bool written =
      write_all(fd, &status, 1) && (!succeeded || write_all(fd, result.data(), result.size()));
  // _exit: no atexit handlers, no flush of stdio buffers copied from the parent.
  _exit(written ? 0 : 1);
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Everything the child writes until it closes the pipe; false on overrun of size or time.
bool read_until_end(int fd, std::string& received, std::size_t max_bytes,
                    std::chrono::steady_clock::time_point deadline) {
  char buffer[16384];
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, milliseconds_until(deadline));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    received.append(buffer, static_cast<std::size_t>(n));
    if (received.size() > max_bytes + 1)
      return false;
  }
}

}  // namespace

std::optional<std::string> call_in_child(const std::function<bool(std::string& result)>& work,
                                         std::size_t max_bytes,
                                         std::chrono::steady_clock::time_point deadline) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    close(fds[0]);
    run_child(fds[1], work);
  }
  close(fds[1]);

  std::string received;
  const bool complete = read_until_end(fds[0], received, max_bytes, deadline);
  close(fds[0]);
  // A complete answer means the child is exiting; otherwise it is still running.
  if (!complete)
    kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }

  if (!complete || received.empty() || received[0] != CHILD_SUCCEEDED)
    return std::nullopt;
  received.erase(0, 1);
  return received;
}
