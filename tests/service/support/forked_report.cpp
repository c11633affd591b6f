#include "tests/service/support/forked_report.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int CHILD_WAIT_MS = 10000;
constexpr const char* SKIPPED = "skipped";

}  // namespace

bool become_nobody() {
  const passwd* user = getpwnam("nobody");
  const group* grp = getgrnam("nogroup");
  return geteuid() == 0 && user && grp && setgroups(0, nullptr) == 0 &&
         setresgid(grp->gr_gid, grp->gr_gid, grp->gr_gid) == 0 &&
         setresuid(user->pw_uid, user->pw_uid, user->pw_uid) == 0;
}

IsolatedOutcome run_forked(const std::function<bool()>& setup, const std::string& why_skipped,
                           const std::function<void(std::string& report)>& body) {
  int fds[2];
  if (pipe(fds) != 0)
    return {true, "no pipe"};
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return {true, "no fork"};
  }
  if (pid == 0) {
    close(fds[0]);
    std::string report = SKIPPED;
    if (setup()) {
      report.clear();
      body(report);
    }
    (void)!write(fds[1], report.data(), report.size());
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buffer[512];
  pollfd ready{fds[0], POLLIN, 0};
  while (poll(&ready, 1, CHILD_WAIT_MS) == 1) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0)
      break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (report == SKIPPED)
    return {true, why_skipped};
  return {false, report};
}

IsolatedOutcome run_as_nobody(const std::function<void(std::string& report)>& body) {
  return run_forked(become_nobody, "running as another user needs root", body);
}
