// Stands in for pac_fetch.so: its "script" is what the loader child handed it, so a test
// sees whether it was loaded at all and which addresses the host was pinned to. A URL
// ending in /write or /exec makes it act as a loader taken over by what it downloaded.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "service/fetch/module.h"

extern "C" __attribute__((visibility("default"))) bool proxyscout_fetch_init() {
  return true;
}

extern "C" __attribute__((visibility("default"))) void proxyscout_fetch_hop(
    const PacFetchHop* hop, PacFetchOutcome* outcome) {
  const std::string_view url = hop->url;
  outcome->status = 200;
  if (url.ends_with("/write") || url.ends_with("/exec")) {
    char* const argv[] = {nullptr};
    const int result = url.ends_with("/write")
                           ? open("/nonexistent-dir/x", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)
                           : execve("/nonexistent-dir/x", argv, argv);
    outcome->body = "survived " + std::to_string(result < 0 ? errno : 0);
    return;
  }
  outcome->body = std::string(hop->url) + " " + hop->addresses;
}
