#include "service/common/whole_buffer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "service/common/deadline.h"

namespace {

bool wait_for(int fd, short events, const Deadline* deadline) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    const int ready = poll(&pfd, 1, deadline ? milliseconds_until(*deadline) : -1);
    if (ready < 0 && errno == EINTR)
      continue;
    return ready > 0;
  }
}

// send() for a socket, which can refuse SIGPIPE; write() for anything else.
ssize_t write_some(int fd, const char* data, std::size_t size) {
  const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0 && errno == ENOTSOCK)
    return write(fd, data, size);
  return n;
}

}  // namespace

bool write_whole(int fd, const char* data, std::size_t size, const Deadline* deadline) {
  while (size > 0) {
    if (!wait_for(fd, POLLOUT, deadline))
      return false;
    const ssize_t n = write_some(fd, data, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> read_whole(int fd, std::size_t size, const Deadline* deadline) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    if (!wait_for(fd, POLLIN, deadline))
      return std::nullopt;
    const ssize_t n = read(fd, bytes.data() + done, size - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}
