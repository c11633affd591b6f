#include "service/common/syscall_rules.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace {

// What every child does: memory, its channel to the parent, reading files, the clock,
// signals to itself, its own limits.
constexpr int ALWAYS[] = {
    SCMP_SYS(read),
    SCMP_SYS(readv),
    SCMP_SYS(pread64),
    SCMP_SYS(write),
    SCMP_SYS(writev),
    SCMP_SYS(close),
    SCMP_SYS(fstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(statx),
    SCMP_SYS(lseek),
    SCMP_SYS(getdents64),
    SCMP_SYS(access),
    SCMP_SYS(faccessat),
    SCMP_SYS(faccessat2),
    SCMP_SYS(readlink),
    SCMP_SYS(readlinkat),
    SCMP_SYS(getcwd),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(madvise),
    SCMP_SYS(brk),
    SCMP_SYS(futex),
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    SCMP_SYS(recvfrom),
    SCMP_SYS(sendto),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    SCMP_SYS(restart_syscall),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getppid),
    SCMP_SYS(getuid),
    SCMP_SYS(geteuid),
    SCMP_SYS(getgid),
    SCMP_SYS(getegid),
    SCMP_SYS(getresuid),
    SCMP_SYS(getresgid),
    SCMP_SYS(getrandom),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(nanosleep),
    SCMP_SYS(sched_yield),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(sysinfo),
    SCMP_SYS(uname),
    SCMP_SYS(getrusage),
    SCMP_SYS(times),
};

// The resolver: UDP and TCP to the name servers, the routing table for sorting addresses.
constexpr int RESOLVER[] = {
    SCMP_SYS(connect),    SCMP_SYS(getsockname), SCMP_SYS(getpeername), SCMP_SYS(getsockopt),
    SCMP_SYS(setsockopt), SCMP_SYS(sendmsg),     SCMP_SYS(recvmsg),     SCMP_SYS(sendmmsg),
    SCMP_SYS(recvmmsg),   SCMP_SYS(shutdown),
};

// What glibc's threads need beyond clone itself.
constexpr int THREADS[] = {SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(membarrier)};

class Filter {
 public:
  // A call outside the list is never made: the child's SIGSYS handler reports it to the
  // parent, then the child dies of that signal (child_call.cpp).
  Filter() : context_(seccomp_init(SCMP_ACT_TRAP)) {
    if (!context_)
      error_ = ENOMEM;
    // A binary tree over the call numbers instead of a chain: the kernel runs the program
    // for every call number when it loads it, and the child waits for that.
    else
      error_ = -seccomp_attr_set(context_, SCMP_FLTATR_CTL_OPTIMIZE, 2);
  }
  ~Filter() { seccomp_release(context_); }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  void allow(int syscall, std::initializer_list<scmp_arg_cmp> conditions = {}) {
    add(SCMP_ACT_ALLOW, syscall, conditions);
  }
  // A call a library makes and copes with failing: it fails instead of killing.
  void refuse(int syscall, int error, std::initializer_list<scmp_arg_cmp> conditions = {}) {
    add(SCMP_ACT_ERRNO(static_cast<unsigned>(error)), syscall, conditions);
  }
  // The program as the kernel takes it, exported through a memory file: this libseccomp
  // exports to descriptors only.
  int compile(std::vector<sock_filter>& program) {
    if (error_ != 0)
      return error_;
    const int fd = memfd_create("seccomp-filter", MFD_CLOEXEC);
    if (fd < 0)
      return errno;
    error_ = -seccomp_export_bpf(context_, fd);
    const off_t size = error_ == 0 ? lseek(fd, 0, SEEK_END) : -1;
    if (error_ == 0 && (size <= 0 || size % sizeof(sock_filter) != 0))
      error_ = EINVAL;
    if (error_ == 0) {
      program.resize(static_cast<std::size_t>(size) / sizeof(sock_filter));
      if (pread(fd, program.data(), static_cast<std::size_t>(size), 0) != size)
        error_ = EIO;
    }
    close(fd);
    return error_;
  }

 private:
  void add(std::uint32_t action, int syscall, std::initializer_list<scmp_arg_cmp> conditions) {
    // A negative number is a call this architecture does not have.
    if (error_ != 0 || syscall < 0)
      return;
    error_ = -seccomp_rule_add_array(context_, action, syscall,
                                     static_cast<unsigned>(conditions.size()), conditions.begin());
  }

  scmp_filter_ctx context_;
  int error_ = 0;
};

// Argument arg equal to value, as SCMP_An(SCMP_CMP_EQ, value) would say it, with the
// second datum, which this comparison ignores, written out: clang refuses the macro's
// literal that leaves it out.
constexpr scmp_arg_cmp arg_equals(unsigned arg, scmp_datum_t value) {
  return {arg, SCMP_CMP_EQ, value, 0};
}

// Reading only: no access mode but O_RDONLY, no O_CREAT, no O_TRUNC (O_TMPFILE needs a
// writing mode, so it is refused too).
constexpr scmp_datum_t WRITING_OPEN_FLAGS = O_ACCMODE | O_CREAT | O_TRUNC;

// Never memory both writable and executable.
void allow_w_xor_x(Filter& filter, int syscall) {
  constexpr scmp_datum_t WX = PROT_WRITE | PROT_EXEC;
  for (const scmp_datum_t prot :
       {scmp_datum_t{0}, scmp_datum_t{PROT_WRITE}, scmp_datum_t{PROT_EXEC}})
    filter.allow(syscall, {SCMP_A2(SCMP_CMP_MASKED_EQ, WX, prot)});
}

}  // namespace

int compile_syscall_filter(const FilterNeeds& needs, std::vector<sock_filter>& program) {
  Filter filter;
  for (const int syscall : ALWAYS)
    filter.allow(syscall);
  filter.allow(SCMP_SYS(openat), {SCMP_A2(SCMP_CMP_MASKED_EQ, WRITING_OPEN_FLAGS, 0)});
  filter.allow(SCMP_SYS(open), {SCMP_A1(SCMP_CMP_MASKED_EQ, WRITING_OPEN_FLAGS, 0)});
  // Its flags are out of the filter's reach; the C library falls back to openat.
  filter.refuse(SCMP_SYS(openat2), ENOSYS);
  allow_w_xor_x(filter, SCMP_SYS(mmap));
  allow_w_xor_x(filter, SCMP_SYS(mprotect));
  for (const scmp_datum_t request : {FIONREAD, FIONBIO, TCGETS})
    filter.allow(SCMP_SYS(ioctl), {arg_equals(1, request)});
  // Not F_SETOWN and F_SETSIG, which would signal other processes.
  for (const scmp_datum_t command : {F_GETFL, F_SETFL, F_GETFD, F_SETFD, F_DUPFD_CLOEXEC})
    filter.allow(SCMP_SYS(fcntl), {arg_equals(1, command)});
  // abort() and raise() signal the process itself, and only that.
  filter.allow(SCMP_SYS(tgkill), {arg_equals(0, FILTER_OWN_PID)});
  filter.allow(SCMP_SYS(prlimit64), {arg_equals(0, 0)});

  if (needs.resolves_names || needs.connects) {
    for (const int syscall : RESOLVER)
      filter.allow(syscall);
    for (const scmp_datum_t family : {AF_INET, AF_INET6})
      filter.allow(SCMP_SYS(socket), {arg_equals(0, family)});
    filter.allow(SCMP_SYS(socket), {arg_equals(0, AF_NETLINK), arg_equals(2, NETLINK_ROUTE)});
    // getaddrinfo binds that netlink socket before it asks for the interfaces' addresses,
    // by which it sorts several answers. The address is out of the filter's reach, its
    // length is not: one of a netlink address only, too short for IPv4 and IPv6, whose
    // binds fail with EINVAL.
    filter.allow(SCMP_SYS(bind), {arg_equals(2, sizeof(sockaddr_nl))});
    // The C library asks nscd first and does without it.
    filter.refuse(SCMP_SYS(socket), EACCES, {arg_equals(0, AF_UNIX)});
  }
  // libcurl wakes its own poll through a socket pair (7.88) or an eventfd (8.14), made
  // just so.
  if (needs.connects) {
    filter.allow(SCMP_SYS(socketpair), {arg_equals(0, AF_UNIX)});
    filter.allow(SCMP_SYS(eventfd2), {arg_equals(0, 0), arg_equals(1, EFD_CLOEXEC | EFD_NONBLOCK)});
  }
  if (needs.threads) {
    for (const int syscall : THREADS)
      filter.allow(syscall);
    // A thread shares the memory and the signal handlers; a new process would not.
    constexpr scmp_datum_t THREAD = CLONE_THREAD | CLONE_VM | CLONE_SIGHAND;
    filter.allow(SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, THREAD, THREAD)});
    // clone3's flags are out of the filter's reach; pthread_create falls back to clone.
    filter.refuse(SCMP_SYS(clone3), ENOSYS);
    // Engines name their threads.
    filter.allow(SCMP_SYS(prctl), {arg_equals(0, PR_SET_NAME)});
    // SpiderMonkey 128 names its heap's memory, and does without the names.
    filter.refuse(SCMP_SYS(prctl), EINVAL,
                  {arg_equals(0, PR_SET_VMA), arg_equals(1, PR_SET_VMA_ANON_NAME)});
  }
#if PROXYSCOUT_SANITIZED
  // AddressSanitizer, as a thread starts, tests whether memory is readable by writing it
  // into a pipe.
  filter.allow(SCMP_SYS(pipe2));
#endif
  return filter.compile(program);
}
