#include "service/dhcp/lease_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "service/common/bounded_file.h"
#include "service/common/discovered_url.h"

namespace {

struct LeaseFile {
  std::filesystem::path path;
  std::filesystem::file_time_type written;
};

void add_files_of(const LeaseDirectory& directory, const LeaseFormat& format,
                  std::vector<LeaseFile>& files, const Trace& trace) {
  std::error_code error;
  std::filesystem::directory_iterator it(directory.path, error);
  // A directory that is not there is the usual case; one that cannot be read is worth a line
  // (NetworkManager keeps dhclient's leases in one that only root may read).
  if (error && error != std::errc::no_such_file_or_directory) {
    trace.event(TraceStep::DHCP, std::string(format.client) + ": " + trace_quote(directory.path) +
                                     " not read: " + error.message());
  }
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(directory.name_prefix, 0) != 0 || !format.is_lease_file(name))
      continue;
    // Not a device or a pipe, whose read could block.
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

std::vector<std::string> lease_file_wpad_urls(const std::vector<LeaseDirectory>& directories,
                                              const LeaseFormat& format, const Deadline& until,
                                              const Trace& trace) {
  std::vector<LeaseFile> files;
  for (const LeaseDirectory& d : directories)
    add_files_of(d, format, files, trace);
  std::stable_sort(files.begin(), files.end(),
                   [](const LeaseFile& a, const LeaseFile& b) { return a.written > b.written; });
  const std::string source = std::string(format.client) + ": ";
  if (files.empty())
    trace.event(TraceStep::DHCP, source + "no lease files");
  std::vector<std::string> urls;
  for (const LeaseFile& f : files) {
    if (until.now() >= until.at) {
      trace.event(TraceStep::DHCP, source + "out of time before " + trace_quote(f.path.string()));
      break;
    }
    if (access(f.path.c_str(), R_OK) != 0) {
      trace.event(TraceStep::DHCP,
                  source + trace_quote(f.path.string()) + " not read: " + std::strerror(errno));
      continue;
    }
    const std::optional<std::string> text = read_bounded_file(f.path, SYSTEM_FILE_MAX_BYTES);
    std::optional<std::string> url = text ? format.wpad_url(*text) : std::nullopt;
    trace.event(TraceStep::DHCP,
                source + trace_quote(f.path.string()) + ": " +
                    (url ? "option 252 " + trace_quote(*url) : "no valid option 252"));
    if (url)
      add_discovered(urls, std::move(*url));
  }
  return urls;
}
