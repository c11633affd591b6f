// The seccomp filter of a confined child.
#pragma once

#include <linux/filter.h>

#include <vector>

#include "service/common/confine.h"

struct CompiledFilter {
  int error = 0;  // why it could not be compiled
  std::vector<sock_filter> program;
};

// In the parent: the filter that lets profile's child make the system calls it needs and
// kills it on any other, compiled once per process, so a child only loads it.
const CompiledFilter& compiled_syscall_filter(const ChildProfile& profile);

// In the child, with no_new_privs set: 0, or the error number that stopped it.
int load_syscall_filter(const CompiledFilter& filter);
