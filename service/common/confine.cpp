#include "service/common/confine.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service/common/file_system_limit.h"
#include "service/common/syscall_filter.h"

namespace {

// An identity every Debian system has, owning nothing.
constexpr const char* UNPRIVILEGED_USER = "nobody";
constexpr const char* UNPRIVILEGED_GROUP = "nogroup";

// The system's libraries and configuration (the resolver's files, certificates), the
// process's own /proc entries (mapped sizes, stack bounds), the processor count, the
// devices libraries read.
const char* const SYSTEM_READABLE[] = {"/usr",      "/lib",        "/lib64",
                                       "/etc",      "/proc/self",  "/sys/devices/system/cpu",
                                       "/dev/null", "/dev/urandom"};

struct Identity {
  bool found = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Once per process, with the reentrant calls: the host may look names up on other threads.
const Identity& unprivileged_identity() {
  static const Identity identity = [] {
    char buffer[4096];
    passwd user{};
    passwd* found_user = nullptr;
    group grp{};
    group* found_group = nullptr;
    if (getpwnam_r(UNPRIVILEGED_USER, &user, buffer, sizeof buffer, &found_user) != 0 ||
        !found_user)
      return Identity{};
    const uid_t uid = user.pw_uid;
    if (getgrnam_r(UNPRIVILEGED_GROUP, &grp, buffer, sizeof buffer, &found_group) != 0 ||
        !found_group)
      return Identity{};
    return Identity{uid != 0 && grp.gr_gid != 0, uid, grp.gr_gid};
  }();
  return identity;
}

bool runs_as_root() {
  uid_t real = 0, effective = 0, saved = 0;
  getresuid(&real, &effective, &saved);
  return real == 0 || effective == 0 || saved == 0;
}

bool has_effective_capability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  return syscall(SYS_capget, &header, data) == 0 &&
         (data[capability / 32].effective & (1U << (capability % 32))) != 0;
}

// Every capability, up to the last this kernel knows.
bool drop_bounding_set() {
  for (int capability = 0;; ++capability) {
    if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) < 0)
      return errno == EINVAL;
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
      return false;
  }
}

bool clear_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capset, &header, data) != 0)
    return false;
  __user_cap_data_struct left[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, left) != 0)
    return false;
  for (const auto& set : left) {
    if (set.effective || set.permitted || set.inheritable) {
      errno = EPERM;
      return false;
    }
  }
  return true;
}

// Standard input and output are the tool's: a child reads none and writes no report line.
// Standard error, often the same terminal, stays only for the trace when it is on and for
// the sanitizers' reports.
bool quiet_standard_streams(bool keep_error) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0)
    return false;
  const bool moved = dup2(null, STDIN_FILENO) == STDIN_FILENO &&
                     dup2(null, STDOUT_FILENO) == STDOUT_FILENO &&
                     (keep_error || dup2(null, STDERR_FILENO) == STDERR_FILENO);
  close(null);
  return moved;
}

}  // namespace

ChildConfinement::ChildConfinement(const ChildProfile& profile, std::vector<std::string> readable,
                                   Trace trace)
    : profile_(profile), readable_(std::move(readable)), trace_(trace) {
  readable_.insert(readable_.begin(), std::begin(SYSTEM_READABLE), std::end(SYSTEM_READABLE));
  // Named on their own, so that the files they lead to count wherever they are: resolv.conf
  // is often a link into /run (systemd-resolved, NetworkManager) or a mount of its own.
  if (profile_.resolves_names)
    readable_.insert(readable_.end(), {"/etc/resolv.conf", "/etc/hosts"});
  if (runs_as_root()) {
    const Identity& identity = unprivileged_identity();
    identity_found_ = identity.found;
    uid_ = identity.uid;
    gid_ = identity.gid;
  }
}

bool ChildConfinement::fail(const char* step, int error) const {
  trace_.event(TraceStep::CONFINE,
               std::string(profile_.name) + " child: " + step + " failed: " + std::strerror(error));
  return false;
}

bool ChildConfinement::apply() const {
  const pid_t parent = getppid();
  const bool as_root = runs_as_root();
  const bool error_wanted =
      PROXYSCOUT_SANITIZED || (trace_.enabled() && trace_.fd() == STDERR_FILENO);
  if (!quiet_standard_streams(error_wanted))
    return fail("standard streams to /dev/null", errno);
  if (as_caller_)
    as_caller_();
  if (profile_.own_network && unshare(as_root ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    trace_.event(TraceStep::CONFINE, std::string(profile_.name) + " child: no network namespace (" +
                                         std::strerror(errno) + "), network left as it is");
  }
  // Ambient capabilities are older than some kernels; where there are none, none is left.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    return fail("clearing ambient capabilities", errno);
  // Without CAP_SETPCAP the bounding set cannot shrink, and it grants nothing anyway
  // under no_new_privs and without execve.
  if ((as_root || has_effective_capability(CAP_SETPCAP)) && !drop_bounding_set())
    return fail("dropping the capability bounding set", errno);
  if (as_root) {
    if (!identity_found_)
      return fail("finding user nobody and group nogroup", ENOENT);
    if (setgroups(0, nullptr) != 0)
      return fail("setgroups", errno);
    if (setresgid(gid_, gid_, gid_) != 0)
      return fail("setresgid", errno);
    if (setresuid(uid_, uid_, uid_) != 0)
      return fail("setresuid", errno);
    // A change of identity clears the parent-death signal; a parent gone meanwhile
    // would not send it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
      return fail("parent-death signal", errno);
    if (getppid() != parent)
      return fail("waiting parent", ESRCH);
  }
  if (!clear_capabilities())
    return fail("clearing capabilities", errno);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return fail("no_new_privs", errno);
  int error = 0;
  switch (limit_file_system(profile_, readable_, error)) {
    case FileSystemLimit::applied:
      break;
    case FileSystemLimit::unsupported:
      trace_.event(TraceStep::CONFINE, std::string(profile_.name) + " child: no Landlock (" +
                                           std::strerror(error) + "), file system left as it is");
      break;
    case FileSystemLimit::failed:
      return fail("Landlock", error);
  }
  error = load_syscall_filter(profile_);
  if (error != 0)
    return fail("seccomp filter", error);
  return true;
}
