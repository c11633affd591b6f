// A PAC URL that a discovery source gave, and where it came from.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

struct DiscoveredUrl {
  std::string url;
  // For the trace: "DHCP on eth0 (server 192.0.2.1)", "lease source NetworkManager", "DNS".
  std::string origin;
  // Whether a browser here asks for it too: browsers ask DHCP, and "wpad" through the
  // resolver's search list, not the devolved names outside it.
  bool browser_asks = true;
};

// Appends found unless urls holds its URL already: the first source to name a URL keeps it.
inline void add_discovered(std::vector<DiscoveredUrl>& urls, DiscoveredUrl found) {
  const auto same = [&](const DiscoveredUrl& u) { return u.url == found.url; };
  if (std::none_of(urls.begin(), urls.end(), same))
    urls.push_back(std::move(found));
}

// The same for the bare URLs of one source.
inline void add_discovered(std::vector<std::string>& urls, std::string url) {
  if (std::find(urls.begin(), urls.end(), url) == urls.end())
    urls.push_back(std::move(url));
}
