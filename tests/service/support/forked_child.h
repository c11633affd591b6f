// A test's own child process, which dies with the test.
#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <functional>

// The child's pid, or -1. The child runs body only while the test that forked it lives (it
// is killed when the test dies), and ends when body returns.
inline pid_t fork_child(const std::function<void()>& body) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(1);
    body();
    _exit(0);
  }
  return pid;
}
