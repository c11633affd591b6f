// The seccomp filter of a confined child.
#pragma once

#include "service/common/confine.h"

// Loads into the calling process, which has no_new_privs set, the filter that lets
// profile's child make the system calls it needs and kills it on any other. 0, or the
// error number that stopped it.
int load_syscall_filter(const ChildProfile& profile);
