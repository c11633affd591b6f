#include "service/common/syscall_filter.h"

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <vector>

#include "service/common/syscall_rules.h"

namespace {

struct GeneratedFilter {
  FilterNeeds needs;
  const sock_filter* program;
  std::size_t size;
};

#include "service/common/syscall_filters.inc"

}  // namespace

int load_syscall_filter(const ChildProfile& profile) {
  for (const GeneratedFilter& filter : GENERATED_FILTERS) {
    if (filter.needs.resolves_names != profile.resolves_names ||
        filter.needs.connects != profile.connects || filter.needs.threads != profile.threads)
      continue;
    std::vector<sock_filter> program(filter.program, filter.program + filter.size);
    int patched = 0;
    for (sock_filter& instruction : program) {
      if (instruction.code == (BPF_JMP | BPF_JEQ | BPF_K) && instruction.k == FILTER_OWN_PID) {
        instruction.k = static_cast<std::uint32_t>(getpid());
        ++patched;
      }
    }
    // Exactly the one comparison of tgkill's process id, or the program is not ours.
    if (patched != 1)
      return ENOEXEC;
    const sock_fprog loaded{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &loaded, 0, 0) == 0 ? 0 : errno;
  }
  return ENOENT;
}

std::string syscall_name(int number) {
  const bool known = number >= 0 && static_cast<std::size_t>(number) < std::size(SYSCALL_NAMES) &&
                     SYSCALL_NAMES[number];
  // Appended piece by piece: GCC 12 takes "literal" + std::string for an overlapping copy.
  std::string name = known ? SYSCALL_NAMES[number] : "system call";
  name += " (";
  name += std::to_string(number);
  name += ')';
  return name;
}
