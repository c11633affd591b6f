#include "tests/service/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bounds every wait of the server, so a test that goes wrong still ends.
constexpr int SERVER_WAIT_MS = 5000;

}  // namespace

std::string http_response(const std::string& status, const std::string& body,
                          const std::string& headers) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

std::string http_redirect(const std::string& location) {
  return http_response("302 Found", "", "Location: " + location + "\r\n");
}

LoopbackHttpServer::LoopbackHttpServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  if (stop_pipe_[1] >= 0) {
    const char stop = 's';
    (void)!write(stop_pipe_[1], &stop, 1);
  }
  if (thread_.joinable())
    thread_.join();
  for (const int fd : {listener_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0)
      close(fd);
  }
}

void LoopbackHttpServer::answer(const std::string& path, const std::string& response) {
  const std::lock_guard guard(lock_);
  responses_[path] = response;
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttpServer::requests() const {
  const std::lock_guard guard(lock_);
  return requests_;
}

// True when fd is readable; false on timeout or when the server is told to stop.
bool LoopbackHttpServer::wait_readable(int fd, int timeout_ms) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  return poll(fds, 2, timeout_ms) > 0 && (fds[0].revents & POLLIN) && !(fds[1].revents & POLLIN);
}

void LoopbackHttpServer::serve() {
  {
    const std::lock_guard guard(lock_);
    busy_ = false;
    idle_.notify_all();
  }
  while (wait_readable(listener_, SERVER_WAIT_MS)) {
    {
      const std::lock_guard guard(lock_);
      busy_ = true;
    }
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
      handle(client);
      close(client);
    }
    const std::lock_guard guard(lock_);
    busy_ = false;
    idle_.notify_all();
  }
}

void LoopbackHttpServer::wait_idle() {
  std::unique_lock guard(lock_);
  idle_.wait_for(guard, std::chrono::milliseconds(SERVER_WAIT_MS), [this] { return !busy_; });
}

void LoopbackHttpServer::handle(int client) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    if (!wait_readable(client, SERVER_WAIT_MS))
      return;
    const ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0)
      return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // "GET /path HTTP/1.1"
  const std::size_t start = request.find(' ') + 1;
  const std::string path = request.substr(start, request.find(' ', start) - start);
  std::string response = http_response("404 Not Found", "not here\n");
  {
    const std::lock_guard guard(lock_);
    requests_.push_back(request);
    const auto found = responses_.find(path);
    if (found != responses_.end())
      response = found->second;
  }
  if (response.empty()) {
    // Silent until the client hangs up.
    while (wait_readable(client, SERVER_WAIT_MS) && read(client, buffer, sizeof buffer) > 0) {
    }
    return;
  }
  std::size_t sent = 0;
  while (sent < response.size()) {
    const ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    sent += static_cast<std::size_t>(n);
  }
}
