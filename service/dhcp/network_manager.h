// Option 252 as NetworkManager keeps it: the "wpad" entry of an active connection's DHCP4
// options, on the system bus (its built-in client keeps it nowhere else).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/common/result.h"
#include "service/common/trace.h"

// The property reads the source makes of NetworkManager's objects; the system bus or a
// test's fake. Each read sets failure when it gives nothing.
class NetworkManagerBus {
 public:
  virtual ~NetworkManagerBus() = default;
  // A property of type "o" or "ao".
  virtual Result<std::vector<std::string>> object_paths(const std::string& path,
                                                        const char* interface,
                                                        const char* property) = 0;
  // The string entries of a property of type "a{sv}"; entries of other types are left out.
  virtual Result<std::vector<std::pair<std::string, std::string>>> string_entries(
      const std::string& path, const char* interface, const char* property) = 0;
};

// The valid WPAD URLs of the active connections, in NetworkManager's order, no repeats.
std::vector<std::string> network_manager_wpad_urls(NetworkManagerBus& bus, const Trace& trace);
