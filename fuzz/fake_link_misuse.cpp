// In a fuzzer, a round that misuses the fake link is a finding.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/service/dhcp/fake_inform_link.h"

void fake_link_misused(const std::string& what) {
  std::fprintf(stderr, "fake link misused: %s\n", what.c_str());
  std::abort();
}
