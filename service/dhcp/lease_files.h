// Option 252 from the lease files that DHCP clients leave behind.
#pragma once

#include <string>
#include <vector>

// Files in path whose name starts with name_prefix and holds ".lease", in dhclient's format.
struct LeaseDirectory {
  std::string path;
  std::string name_prefix;
};

// dhclient's own places and NetworkManager's dhclient plugin.
const std::vector<LeaseDirectory>& default_lease_directories();

// The WPAD URL of each lease file, the most recently written file first, without repeats.
std::vector<std::string> lease_file_wpad_urls(const std::vector<LeaseDirectory>& directories);
