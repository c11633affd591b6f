#include "service/dhcp/network_manager.h"

#include <algorithm>

#include "service/common/discovered_url.h"
#include "service/dhcp/hex_text.h"
#include "service/dhcp/wpad_url.h"

namespace {

// More than any machine has; a bus that lists more costs no more than this many reads.
constexpr std::size_t MAX_CONNECTIONS = 32;

void note(const Trace& trace, const std::string& text) {
  trace.event(TraceStep::DHCP, "NetworkManager: " + text);
}

}  // namespace

std::vector<std::string> network_manager_wpad_urls(NetworkManagerBus& bus, const Trace& trace) {
  std::vector<std::string> urls;
  const auto connections = bus.object_paths("/org/freedesktop/NetworkManager",
                                            "org.freedesktop.NetworkManager", "ActiveConnections");
  if (!connections) {
    note(trace, "no answer: " + connections.reason());
    return urls;
  }
  if (connections->empty())
    note(trace, "no active connection");
  const std::size_t count = std::min(connections->size(), MAX_CONNECTIONS);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& connection = (*connections)[i];
    const std::string where = trace_quote(connection) + ": ";
    const auto config = bus.object_paths(
        connection, "org.freedesktop.NetworkManager.Connection.Active", "Dhcp4Config");
    if (!config) {
      note(trace, where + "no answer: " + config.reason());
      continue;
    }
    // "/" is NetworkManager's way of saying none.
    if (config->size() != 1 || config->front() == "/") {
      note(trace, where + "no DHCP4 configuration");
      continue;
    }
    const auto options = bus.string_entries(
        config->front(), "org.freedesktop.NetworkManager.DHCP4Config", "Options");
    if (!options) {
      note(trace, where + "no answer: " + options.reason());
      continue;
    }
    const auto wpad = std::find_if(options->begin(), options->end(),
                                   [](const auto& entry) { return entry.first == "wpad"; });
    if (wpad == options->end()) {
      note(trace, where + "no option wpad");
      continue;
    }
    std::optional<std::string> url = checked_wpad_url(wpad->second);
    // With dhclient as its client, NetworkManager passes on dhclient's hex for such values.
    if (const auto bytes = bytes_from_colon_hex(wpad->second); !url && bytes)
      url = checked_wpad_url(*bytes);
    note(trace, where + "option wpad " + trace_quote(wpad->second) +
                    (url ? "" : " refused: not an http or https URL"));
    if (url)
      add_discovered(urls, std::move(*url));
  }
  return urls;
}
