#include "service/dhcp/lease_sources.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "service/dhcp/dhclient_lease.h"
#include "service/dhcp/dhcpcd_lease.h"
#include "service/dhcp/network_manager.h"
#include "service/dhcp/networkd_lease.h"
#include "service/dhcp/system_bus.h"

namespace {

bool is_dhclient_file(std::string_view name) {
  return name.find(".lease") != std::string_view::npos;
}

// Named by the interface index alone.
bool is_networkd_file(std::string_view name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Not the ".lease6" of DHCPv6.
bool is_dhcpcd_file(std::string_view name) {
  constexpr std::string_view suffix = ".lease";
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

LeaseSource file_source(std::string name, std::vector<LeaseDirectory> directories,
                        LeaseFormat format, ReadClock now) {
  return {std::move(name),
          [directories = std::move(directories), format, now](QueryTime until, const Trace& trace) {
            return lease_file_wpad_urls(directories, format, {until, now}, trace);
          }};
}

}  // namespace

LeaseSource network_manager_lease_source(std::string library, ReadClock now) {
  return {"NetworkManager",
          [library = std::move(library), now](QueryTime until, const Trace& trace) {
            const Result<std::unique_ptr<NetworkManagerBus>> bus =
                open_system_bus(library, {until, now});
            if (!bus) {
              trace.event(TraceStep::DHCP, "NetworkManager: not asked: " + bus.reason());
              return std::vector<std::string>();
            }
            return network_manager_wpad_urls(**bus, trace);
          }};
}

LeaseSource networkd_lease_source(std::string directory, ReadClock now) {
  return file_source("systemd-networkd", {{std::move(directory), ""}},
                     {"systemd-networkd", is_networkd_file, networkd_lease_wpad_url}, now);
}

LeaseSource dhclient_lease_source(std::vector<LeaseDirectory> directories, ReadClock now) {
  return file_source("dhclient", std::move(directories),
                     {"dhclient", is_dhclient_file, dhclient_lease_wpad_url}, now);
}

LeaseSource dhcpcd_lease_source(std::string directory, ReadClock now) {
  return file_source("dhcpcd", {{std::move(directory), ""}},
                     {"dhcpcd", is_dhcpcd_file, dhcpcd_lease_wpad_url}, now);
}

std::vector<LeaseSource> system_lease_sources(const std::string& root, ReadClock now) {
  std::vector<LeaseSource> sources;
  sources.push_back(network_manager_lease_source("libsystemd.so.0", now));
  sources.push_back(networkd_lease_source(root + "/run/systemd/netif/leases", now));
  // ifupdown's dhclient (beside the DHCP server's own leases), dhclient's own default,
  // NetworkManager's dhclient plugin (beside its built-in client's leases).
  sources.push_back(dhclient_lease_source({{root + "/var/lib/dhcp", "dhclient"},
                                           {root + "/var/lib/dhclient", ""},
                                           {root + "/var/lib/NetworkManager", "dhclient-"}},
                                          now));
  sources.push_back(dhcpcd_lease_source(root + "/var/lib/dhcpcd", now));
  return sources;
}
