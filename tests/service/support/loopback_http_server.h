// A tiny HTTP server on 127.0.0.1 for the tests: one thread, one connection at a time,
// canned answers per path.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A whole HTTP response; an empty one means the server never answers.
std::string http_response(const std::string& status, const std::string& body,
                          const std::string& headers = "");
std::string http_redirect(const std::string& location);

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Paths without an answer get a 404.
  void answer(const std::string& path, const std::string& response);
  std::string url(const std::string& path) const;
  int port() const { return port_; }
  std::vector<std::string> requests() const;
  // Returns once no connection is being handled (at most a few seconds), so a test can
  // fork knowing this thread holds no lock the child would need.
  void wait_idle();

 private:
  void serve();
  void handle(int client);
  bool wait_readable(int fd, int timeout_ms) const;

  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex lock_;
  std::condition_variable idle_;
  bool busy_ = true;  // until the thread waits for its first connection
  std::map<std::string, std::string> responses_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
