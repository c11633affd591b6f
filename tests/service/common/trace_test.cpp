#include "service/common/trace.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

std::string read_all(int fd) {
  std::string text;
  char chunk[256];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

// A line is stamped by the query's own clock, so a fake clock shows in it, and whatever
// the network sent is shown masked and escaped.
TEST(Trace, StampsEachLineByTheClockItWasGiven) {
  const int fd = memfd_create("trace", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  QueryTime now = QueryTime() + std::chrono::hours(5);
  const Trace trace(fd, [&] { return now; });
  now += std::chrono::microseconds(1500);
  trace.event(TraceStep::DHCP, "eth0: " + trace_quote("http://u:pw@wpad/\x01"));
  now += std::chrono::milliseconds(250);
  trace.event(TraceStep::QUERY, "ended");
  EXPECT_EQ(read_all(fd),
            "proxyscout-trace +1.5 ms dhcp eth0: \"http://u:***@wpad/\\x01\"\n"
            "proxyscout-trace +251.5 ms query ended\n");
  close(fd);
}

// An off trace has no clock: reading one would abort.
TEST(Trace, OffReadsNoClock) {
  Trace off;
  EXPECT_FALSE(off.enabled());
  off.event(TraceStep::QUERY, "dropped");
}

}  // namespace
