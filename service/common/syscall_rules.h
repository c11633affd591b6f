// The seccomp rules of the confined children, compiled with libseccomp when the service
// is built (syscall_filter_gen): the service loads the programs without the library.
#pragma once

#include <linux/filter.h>

#include <cstdint>
#include <vector>

// What decides a child's filter.
struct FilterNeeds {
  bool resolves_names;  // DNS sockets
  bool connects;        // TCP anywhere
  bool threads;
};

// Stands in the program for the child's own process id, which the child patches in.
constexpr std::uint32_t FILTER_OWN_PID = 0x7ead5eed;

// The program that lets such a child make the system calls it needs and traps any other
// (SIGSYS, which the child dies of); 0, or the error number that stopped it.
int compile_syscall_filter(const FilterNeeds& needs, std::vector<sock_filter>& program);
