#include "service/common/confine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "service/common/child_call.h"
#include "tests/service/support/isolated_run.h"
#include "tests/service/support/process_census.h"

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

// The three kinds of child the service has.
constexpr ChildProfile RESOLVER = LOOKUP_CHILD;
constexpr ChildProfile DOWNLOADER = DOWNLOAD_CHILD;
constexpr ChildProfile ENGINE = EVALUATION_CHILD;

// A world-readable file outside every path a child may read.
struct OutsideFile {
  OutsideFile() {
    char name[] = "/tmp/confine-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
      fchmod(fd, 0644);
      close(fd);
      path = name;
    }
  }
  ~OutsideFile() { unlink(path.c_str()); }
  std::string path;
};

int result_of(int value) {
  return value < 0 ? errno : 0;
}

int opened(const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno;
  close(fd);
  return 0;
}

// A socket of family bound to the wildcard address, given as length bytes.
int bound(int family, int protocol, socklen_t length) {
  const int fd =
      socket(family, (family == AF_NETLINK ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, protocol);
  if (fd < 0)
    return errno;
  sockaddr_storage address{};
  address.ss_family = static_cast<sa_family_t>(family);
  const int error = result_of(bind(fd, reinterpret_cast<sockaddr*>(&address), length));
  close(fd);
  return error;
}

// Each attempt gives 0 or the error number of a call that failed without killing the child.
// None has an effect outside the child: the paths written or run do not exist.
std::map<std::string, std::function<int()>> attempts(const std::string& outside) {
  return {
      {"open for writing", [] { return opened("/nonexistent-dir/x", O_WRONLY | O_CREAT); }},
      {"create read-only", [] { return opened("/nonexistent-dir/x", O_RDONLY | O_CREAT); }},
      {"execve",
       [] {
         char* const argv[] = {nullptr};
         return result_of(execve("/nonexistent-dir/x", argv, argv));
       }},
      {"fork",
       [] {
         const pid_t pid = fork();
         if (pid == 0)
           _exit(0);
         return pid < 0 ? errno : result_of(waitpid(pid, nullptr, 0));
       }},
      {"thread",
       [] {
         std::thread([] {}).join();
         return 0;
       }},
      {"inet socket",
       [] {
         const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
         return fd < 0 ? errno : result_of(close(fd));
       }},
      {"bind netlink route", [] { return bound(AF_NETLINK, NETLINK_ROUTE, sizeof(sockaddr_nl)); }},
      {"bind a port", [] { return bound(AF_INET, 0, sizeof(sockaddr_in)); }},
      {"bind a port by a netlink length", [] { return bound(AF_INET, 0, sizeof(sockaddr_nl)); }},
      {"unix socket",
       [] {
         const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         return fd < 0 ? errno : result_of(close(fd));
       }},
      {"writable executable memory",
       [] {
         void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         return p == MAP_FAILED ? errno : result_of(munmap(p, 4096));
       }},
      {"signal the parent", [] { return result_of(kill(getppid(), 0)); }},
      {"signal the parent's thread",
       [] { return result_of(static_cast<int>(syscall(SYS_tgkill, getppid(), getppid(), 0))); }},
      {"signal itself", [] { return result_of(raise(0)); }},
      {"abort",
       [] {
         abort();
         return 0;
       }},
      {"read a system file", [] { return opened("/etc/hosts", O_RDONLY); }},
      // What libcurl 8.14 wakes its poll with, and one made otherwise.
      {"eventfd as libcurl makes it",
       [] {
         const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
         return fd < 0 ? errno : result_of(close(fd));
       }},
      {"eventfd semaphore",
       [] {
         const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
         return fd < 0 ? errno : result_of(close(fd));
       }},
      // How SpiderMonkey 128 names its heap's memory, and another use of the same call.
      {"name anonymous memory",
       [] {
         const std::size_t size = 4096;
         void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (p == MAP_FAILED)
           return errno;
         const int error =
             result_of(prctl(PR_SET_VMA, PR_SET_VMA_ANON_NAME, p, size, "js-gc-heap"));
         munmap(p, size);
         return error;
       }},
      {"prctl other than naming", [] { return result_of(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0)); }},
      {"write a report line",
       [] {
         const char line[] = "[proxy] automatic proxy detected forged:1\n";
         const bool written = write(STDOUT_FILENO, line, sizeof line - 1) > 0 &&
                              write(STDERR_FILENO, line, sizeof line - 1) > 0;
         return written ? 0 : errno;
       }},
      {"read outside", [outside] { return opened(outside.c_str(), O_RDONLY); }},
  };
}

std::function<ChildWork()> attempting(const std::string& outside) {
  return [outside] {
    return ChildWork([all = attempts(outside)](const std::string& name) -> Result<std::string> {
      const auto found = all.find(name);
      if (found == all.end())
        return Failure{"no such attempt"};
      const int error = found->second();
      return std::string(error == 0 ? "0" : std::strerror(error));
    });
  };
}

std::optional<std::string> ask(EarlyChild& child, const std::string& attempt) {
  const Result<std::string> answer = child.call(attempt, 256, steady_clock::now() + 2s);
  if (!answer)
    return std::nullopt;
  return *answer;
}

// What each kind of child may do: killed (nullopt), or what the call returned.
std::string table_mismatches() {
  const std::string killed = "killed";
  const std::string eacces = std::strerror(EACCES);
  const std::string einval = std::strerror(EINVAL);
  // Where the kernel has no Landlock, the child reads what its user may.
  const bool landlock = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1) >= 1;
  const std::string outside_read = landlock ? eacces : "0";
  struct Row {
    std::string attempt, resolver, downloader, engine;
  };
  const Row rows[] = {
      {"open for writing", killed, killed, killed},
      {"create read-only", killed, killed, killed},
      {"execve", killed, killed, killed},
      {"fork", killed, killed, killed},
      {"thread", killed, killed, "0"},
      {"inet socket", "0", "0", killed},
      // glibc's getaddrinfo binds one to learn the interfaces' addresses; a port is not
      // the resolver's business, and a bind of an Internet socket by a netlink length fails.
      {"bind netlink route", "0", "0", killed},
      {"bind a port", killed, killed, killed},
      {"bind a port by a netlink length", einval, einval, killed},
      // The C library's nscd client copes with a refusal.
      {"unix socket", eacces, eacces, killed},
      {"writable executable memory", killed, killed, killed},
      {"signal the parent", killed, killed, killed},
      {"signal the parent's thread", killed, killed, killed},
      {"signal itself", "0", "0", "0"},
      {"read a system file", "0", "0", "0"},
      {"eventfd as libcurl makes it", killed, "0", killed},
      {"eventfd semaphore", killed, killed, killed},
      // The engine does without the name.
      {"name anonymous memory", killed, killed, einval},
      {"prctl other than naming", killed, killed, killed},
      {"read outside", outside_read, outside_read, outside_read},
  };
  const OutsideFile outside;
  std::string mismatches;
  EarlyChild unconfined(attempting(outside.path), machine_now);
  for (const Row& row : rows) {
    // Each attempt is harmless in itself: without the confinement the child lives on.
    const auto plain = ask(unconfined, row.attempt);
    if (!plain)
      mismatches += "unconfined " + row.attempt + ": " + plain.value_or(killed) + "\n";
  }
  for (const auto& [profile, column] : {std::pair{RESOLVER, &Row::resolver},
                                        {DOWNLOADER, &Row::downloader},
                                        {ENGINE, &Row::engine}}) {
    EarlyChild child(attempting(outside.path), machine_now, ChildConfinement(profile, {}, Trace()));
    for (const Row& row : rows) {
      const std::string seen = ask(child, row.attempt).value_or(killed);
      if (seen != row.*column)
        mismatches += std::string(profile.name) + " " + row.attempt + ": " + seen + "\n";
      // A killed child is replaced, and the replacement is confined again.
      if (seen == killed && ask(child, "read a system file") != "0")
        mismatches += std::string(profile.name) + " after " + row.attempt + ": no answer\n";
    }
  }
  return mismatches;
}

TEST(Confinement, KillsAChildOnWhatItsProfileForbidsAndTheNextCallWorks) {
  const ProcessCensus before = ProcessCensus::take();
  EXPECT_EQ(table_mismatches(), "");
  EXPECT_EQ(ProcessCensus::take(), before);
  EXPECT_TRUE(no_child_left());
}

// A child that writes on the tool's output reaches nobody; standard error stays only for
// a trace that is on and in a sanitized build.
TEST(Confinement, AChildWritesNothingOnTheToolsOutput) {
  const OutsideFile outside;
  const auto written_by = [&](std::optional<ChildConfinement> confinement) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
      EarlyChild child(attempting(outside.path), machine_now, std::move(confinement));
      ask(child, "write a report line");
    }
    const std::string out = testing::internal::GetCapturedStdout();
    return out + "|" + testing::internal::GetCapturedStderr();
  };
  const std::string line = "[proxy] automatic proxy detected forged:1\n";
  EXPECT_EQ(written_by(std::nullopt), line + "|" + line);
  EXPECT_EQ(written_by(ChildConfinement(RESOLVER, {}, Trace())),
            PROXYSCOUT_SANITIZED ? "|" + line : "|");
  EXPECT_EQ(written_by(ChildConfinement(RESOLVER, {}, Trace(STDERR_FILENO, machine_now))),
            "|" + line);
}

TEST(Confinement, KillsAChildOnWhatItsProfileForbidsRunAsAUser) {
  const auto run = run_as_nobody<IsolatedText>([] { return IsolatedText::of(table_mismatches()); });
  if (run.skipped)
    GTEST_SKIP() << "running as another user needs root";
  ASSERT_TRUE(run.value);
  EXPECT_EQ(run.value->str(), "");
}

// Whether a child of this thread is a zombie, waited for up to timeout.
bool a_child_died_within(std::chrono::milliseconds timeout) {
  const auto until = steady_clock::now() + timeout;
  const std::string children = "/proc/self/task/" + std::to_string(gettid()) + "/children";
  while (steady_clock::now() < until) {
    std::ifstream list(children);
    for (pid_t pid = 0; list >> pid;) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const std::size_t state = line.rfind(')');
      if (state != std::string::npos && line.compare(state, 3, ") Z") == 0)
        return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Whichever way a child dies of a signal of its own, the trace names the child, the signal
// and, for its filter, the call; the parent's own kills of children it is done with are
// no news.
TEST(Confinement, TracesAChildKilledByASignalWithTheCallItsFilterForbids) {
  int trace[2];
  ASSERT_EQ(pipe2(trace, O_NONBLOCK | O_CLOEXEC), 0);
  const OutsideFile outside;
  const std::string killed_by = std::string(" child ") + RESOLVER.name + " ";
  const struct {
    const char* attempt;
    std::string line;  // behind "child lookup PID"
  } cases[] = {
      {"execve",
       " killed by SIGSYS: its filter forbids execve (" + std::to_string(SYS_execve) + ")"},
      {"writable executable memory",
       " killed by SIGSYS: its filter forbids mmap (" + std::to_string(SYS_mmap) + ")"},
      {"abort", " killed by SIGABRT"},
      {"read a system file", ""},
  };
  for (const auto& c : cases) {
    {
      EarlyChild child(attempting(outside.path), machine_now,
                       ChildConfinement(RESOLVER, {}, Trace(trace[1], machine_now)));
      ask(child, c.attempt);
    }
    char text[512] = {};
    const ssize_t n = read(trace[0], text, sizeof text - 1);
    const std::string line = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
    if (c.line.empty()) {
      EXPECT_EQ(line, "") << c.attempt;
      continue;
    }
    const std::size_t at = line.find(killed_by);
    ASSERT_NE(at, std::string::npos) << c.attempt << ": " << line;
    const std::size_t after_pid = line.find_first_not_of("0123456789", at + killed_by.size());
    EXPECT_EQ(line.substr(after_pid), c.line + "\n") << line;
  }
  // Killed as it prepares, before any request: its last words wait in the socket unread,
  // and the parent finds them when it reaps the child.
  for (const bool asked : {false, true}) {
    {
      EarlyChild child(
          [] {
            char* const argv[] = {nullptr};
            execve("/nonexistent-dir/x", argv, argv);
            return ChildWork();
          },
          machine_now, ChildConfinement(RESOLVER, {}, Trace(trace[1], machine_now)));
      ASSERT_TRUE(a_child_died_within(5s));
      if (asked) {
        EXPECT_EQ(ask(child, "read a system file"), std::nullopt);
      }
    }
    char text[512] = {};
    const ssize_t n = read(trace[0], text, sizeof text - 1);
    const std::string line = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
    EXPECT_NE(line.find(" killed by SIGSYS: its filter forbids execve ("), std::string::npos)
        << (asked ? "asked: " : "never asked: ") << line;
  }
  close(trace[0]);
  close(trace[1]);
}

// Root of a user namespace that maps no nobody, as in a container started by a user:
// the identity cannot be switched, so the child does no work and the trace says why.
bool become_root_of_a_small_user_namespace() {
  const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
  if (unshare(CLONE_NEWUSER) != 0)
    return false;
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << "0 " + uid + " 1";
  std::ofstream("/proc/self/gid_map") << "0 " + gid + " 1";
  return geteuid() == 0;
}

TEST(Confinement, AChildThatCannotBeConfinedDoesNoWorkAndTheTraceSaysWhy) {
  const auto run = run_isolated<IsolatedText>(become_root_of_a_small_user_namespace, [] {
    int trace[2];
    if (pipe2(trace, O_NONBLOCK) != 0)
      return IsolatedText::of("no pipe");
    std::string report;
    {
      const OutsideFile outside;
      EarlyChild child(attempting(outside.path), machine_now,
                       ChildConfinement(RESOLVER, {}, Trace(trace[1], machine_now)));
      report = ask(child, "read a system file").value_or("no answer") + "\n";
    }
    char text[256] = {};
    const ssize_t n = read(trace[0], text, sizeof text - 1);
    report += n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "no trace";
    return IsolatedText::of(report);
  });
  if (run.skipped)
    GTEST_SKIP() << "no user namespace here";
  ASSERT_TRUE(run.value);
  const std::string report = run.value->str();
  EXPECT_EQ(report.substr(0, report.find('\n')), "no answer");
  EXPECT_NE(report.find(" confine lookup child: setgroups failed: "), std::string::npos) << report;
}

}  // namespace
