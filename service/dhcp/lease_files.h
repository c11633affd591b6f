// Option 252 from the lease files that DHCP clients leave behind.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/common/clock.h"
#include "service/common/trace.h"

// A directory of lease files and the start of their names ("" for any).
struct LeaseDirectory {
  std::string path;
  std::string name_prefix;
};

// One client's files: which names are its lease files, and the WPAD URL in a file's text.
struct LeaseFormat {
  const char* client;  // as the trace names it
  bool (*is_lease_file)(std::string_view name);
  std::optional<std::string> (*wpad_url)(std::string_view text);
};

// The WPAD URL of each lease file of the format, the most recently written file first,
// without repeats. Stops at until; each file read and what it gave goes to the trace.
std::vector<std::string> lease_file_wpad_urls(const std::vector<LeaseDirectory>& directories,
                                              const LeaseFormat& format, const Deadline& until,
                                              const Trace& trace);
