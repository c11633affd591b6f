// A trace written to a memory file, read back as text.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "service/common/trace.h"

class TraceCapture {
 public:
  TraceCapture() : fd_(memfd_create("trace", MFD_CLOEXEC)) {}
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  ~TraceCapture() {
    if (fd_ >= 0)
      close(fd_);
  }
  Trace trace() const { return Trace(fd_, machine_now); }
  // Forgets what was written; no writer may be running.
  void clear() const {
    lseek(fd_, 0, SEEK_SET);
    (void)!ftruncate(fd_, 0);
  }
  std::string text() const {
    std::string out;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
      if (got <= 0)
        return out;
      out.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
  int fd_;
};
