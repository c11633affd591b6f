// In the tests, a round that misuses the fake link fails the test it runs in.
#include <gtest/gtest.h>

#include "tests/service/dhcp/fake_inform_link.h"

void fake_link_misused(const std::string& what) {
  ADD_FAILURE() << what;
}
