#include "service/common/file_system_limit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// The kernel's interface (linux/landlock.h), here as of its ABI 6: Debian's headers
// stop at ABI 2.
struct RulesetAttr {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;  // ABI 4
  std::uint64_t scoped;              // ABI 6
};
struct __attribute__((packed)) PathBeneathAttr {
  std::uint64_t allowed_access;
  std::int32_t parent_fd;
};
struct NetPortAttr {
  std::uint64_t allowed_access;
  std::uint64_t port;
};
constexpr unsigned CREATE_RULESET_VERSION = 1;
constexpr int RULE_PATH_BENEATH = 1;
constexpr int RULE_NET_PORT = 2;

constexpr std::uint64_t FS_READ_FILE = 1ULL << 2;
constexpr std::uint64_t FS_READ_DIR = 1ULL << 3;
// ABI 1 handles bits 0-12; 2 adds REFER, 3 TRUNCATE, 5 IOCTL_DEV.
std::uint64_t fs_access_of(int abi) {
  const int bits = abi >= 5 ? 16 : abi >= 3 ? 15 : abi >= 2 ? 14 : 13;
  return (1ULL << bits) - 1;
}
constexpr std::uint64_t NET_BIND_TCP = 1ULL << 0;
constexpr std::uint64_t NET_CONNECT_TCP = 1ULL << 1;
constexpr std::uint64_t SCOPE_ABSTRACT_UNIX_SOCKET = 1ULL << 0;
constexpr std::uint64_t SCOPE_SIGNAL = 1ULL << 1;
constexpr std::uint64_t DNS_PORT = 53;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A path that does not exist here is no failure: there is nothing to read below it.
bool add_readable(int ruleset, const std::string& path, std::uint64_t handled) {
  const Descriptor fd(open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat status = {};
  if (fd.get() < 0 || fstat(fd.get(), &status) != 0)
    return errno == ENOENT || errno == ENOTDIR || errno == EACCES;
  const std::uint64_t wanted = S_ISDIR(status.st_mode) ? FS_READ_FILE | FS_READ_DIR : FS_READ_FILE;
  const PathBeneathAttr rule{wanted & handled, fd.get()};
  return syscall(SYS_landlock_add_rule, ruleset, RULE_PATH_BENEATH, &rule, 0) == 0;
}

}  // namespace

FileSystemLimit limit_file_system(const ChildProfile& profile,
                                  const std::vector<std::string>& readable, int& error) {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, CREATE_RULESET_VERSION);
  if (abi < 1) {
    error = errno;
    return FileSystemLimit::unsupported;
  }
  RulesetAttr attr{fs_access_of(static_cast<int>(abi)), 0, 0};
  if (abi >= 4)
    attr.handled_access_net = profile.connects ? NET_BIND_TCP : NET_BIND_TCP | NET_CONNECT_TCP;
  if (abi >= 6)
    attr.scoped = SCOPE_ABSTRACT_UNIX_SOCKET | SCOPE_SIGNAL;
  const Descriptor ruleset(
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0)));
  bool built = ruleset.get() >= 0;
  for (const std::string& path : readable) {
    if (built)
      built = add_readable(ruleset.get(), path, attr.handled_access_fs);
  }
  if (built && abi >= 4 && profile.resolves_names && !profile.connects) {
    const NetPortAttr dns{NET_CONNECT_TCP, DNS_PORT};
    built = syscall(SYS_landlock_add_rule, ruleset.get(), RULE_NET_PORT, &dns, 0) == 0;
  }
  if (!built || syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0) {
    error = errno;
    return FileSystemLimit::failed;
  }
  return FileSystemLimit::applied;
}
