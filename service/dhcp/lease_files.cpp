#include "service/dhcp/lease_files.h"

#include <algorithm>
#include <filesystem>

#include "service/common/bounded_file.h"
#include "service/dhcp/lease.h"

namespace {

struct LeaseFile {
  std::filesystem::path path;
  std::filesystem::file_time_type written;
};

void add_files_of(const LeaseDirectory& directory, std::vector<LeaseFile>& files) {
  std::error_code error;
  std::filesystem::directory_iterator it(directory.path, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(directory.name_prefix, 0) != 0)
      continue;
    if (name.find(".lease") == std::string::npos)
      continue;
    if (!it->is_regular_file(error))
      continue;
    const auto written = it->last_write_time(error);
    if (error) {
      error.clear();
      continue;
    }
    files.push_back({it->path(), written});
  }
}

}  // namespace

const std::vector<LeaseDirectory>& default_lease_directories() {
  static const std::vector<LeaseDirectory> directories = {
      {"/var/lib/dhcp", "dhclient"},
      {"/var/lib/dhclient", ""},
      {"/var/lib/NetworkManager", "dhclient-"},
  };
  return directories;
}

std::vector<std::string> lease_file_wpad_urls(const std::vector<LeaseDirectory>& directories) {
  std::vector<LeaseFile> files;
  for (const LeaseDirectory& d : directories)
    add_files_of(d, files);
  std::stable_sort(files.begin(), files.end(),
                   [](const LeaseFile& a, const LeaseFile& b) { return a.written > b.written; });
  std::vector<std::string> urls;
  for (const LeaseFile& f : files) {
    std::string url = dhclient_lease_wpad_url(read_bounded_file(f.path, SYSTEM_FILE_MAX_BYTES));
    if (!url.empty() && std::find(urls.begin(), urls.end(), url) == urls.end()) {
      urls.push_back(std::move(url));
    }
  }
  return urls;
}
