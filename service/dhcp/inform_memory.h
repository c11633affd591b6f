// What each interface replied to its last DHCPINFORM, so that queries close together ask
// the network once: a tool run with no input sends them back to back.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/common/clock.h"
#include "service/common/discovered_url.h"
#include "service/dhcp/packet.h"

struct RememberedRound {
  QueryTime asked_at;               // its round's first INFORM
  bool replied = false;             // an ACK or NAK came; else silence
  std::vector<DiscoveredUrl> urls;  // the valid option 252 URLs it gave
};

// Keyed by the interface's name, address and hardware address: a new lease is a new
// interface. Safe to use from several threads.
class InformMemory {
 public:
  // The interface's last round when it began less than DHCP_INFORM_INTERVAL
  // before now.
  std::optional<RememberedRound> recent(const DhcpClient& client, QueryTime now) const;
  // Whether the interface's last round, however long ago, went unanswered.
  bool silent_last(const DhcpClient& client) const;
  void remember(const DhcpClient& client, RememberedRound round);

 private:
  struct Entry {
    DhcpClient client;
    RememberedRound round;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The process's own. It lives in the module, which stays loaded once loaded (the module's
// link options say why).
InformMemory& machine_inform_memory();
