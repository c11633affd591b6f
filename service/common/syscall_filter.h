// The seccomp filter of a confined child.
#pragma once

#include "service/common/confine.h"

#include <string>

// Loads into the calling process, which has no_new_privs set, the filter that lets
// profile's child make the system calls it needs and traps any other with SIGSYS. 0, or
// the error number that stopped it.
int load_syscall_filter(const ChildProfile& profile);

// "bind (49)", or the number alone for one this build does not know.
std::string syscall_name(int number);
