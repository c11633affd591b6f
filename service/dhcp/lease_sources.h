// The places DHCP clients keep option 252 that the service reads without privileges, in
// the order they are asked.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "service/common/clock.h"
#include "service/common/trace.h"
#include "service/dhcp/lease_files.h"

// One client's store of what its DHCP server sent. A missing daemon, bus or file is no
// answer, never an error.
struct LeaseSource {
  std::string name;  // as the trace names it
  // Valid WPAD URLs, best first, without repeats; returns by until.
  std::function<std::vector<std::string>(QueryTime until, const Trace& trace)> read;
};

// NetworkManager over the system D-Bus: every active connection's DHCP4 option "wpad".
// library is the soname of libsystemd, loaded on first use.
LeaseSource network_manager_lease_source(std::string library, ReadClock now);
// systemd-networkd's lease files, one per interface index, "OPTION_252=<hex>".
LeaseSource networkd_lease_source(std::string directory, ReadClock now);
// dhclient's lease files, in its own text format.
LeaseSource dhclient_lease_source(std::vector<LeaseDirectory> directories, ReadClock now);
// dhcpcd's lease files, "<interface>[-<ssid>].lease", each the server's raw reply.
LeaseSource dhcpcd_lease_source(std::string directory, ReadClock now);

// NetworkManager, systemd-networkd, dhclient (ifupdown's and NetworkManager's places),
// dhcpcd, at the places Debian's packages use; the files under root when one is given (a
// test's tree), the bus always the system's. Each reads its deadline on now.
std::vector<LeaseSource> system_lease_sources(const std::string& root, ReadClock now);
