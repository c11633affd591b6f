#include "service/dhcp/inform_memory.h"

#include <algorithm>

#include "service/common/limits.h"

namespace {

// More than any machine has; beyond it the oldest round is forgotten first.
constexpr std::size_t MAX_INTERFACES = 64;

bool same_interface(const DhcpClient& a, const DhcpClient& b) {
  return a.interface_name == b.interface_name && a.address == b.address &&
         a.hardware_type == b.hardware_type && a.hardware_address == b.hardware_address;
}

}  // namespace

std::optional<RememberedRound> InformMemory::recent(const DhcpClient& client, QueryTime now) const {
  const std::lock_guard lock(mutex_);
  for (const Entry& e : entries_) {
    // A clock read before the round was remembered (another thread's query) still counts.
    if (same_interface(e.client, client) && now - e.round.asked_at < DHCP_INFORM_INTERVAL)
      return e.round;
  }
  return std::nullopt;
}

bool InformMemory::silent_last(const DhcpClient& client) const {
  const std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return same_interface(e.client, client) && !e.round.replied;
  });
}

void InformMemory::remember(const DhcpClient& client, RememberedRound round) {
  const std::lock_guard lock(mutex_);
  const auto same = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return same_interface(e.client, client); });
  if (same != entries_.end()) {
    same->round = std::move(round);
    return;
  }
  if (entries_.size() == MAX_INTERFACES) {
    entries_.erase(std::min_element(
        entries_.begin(), entries_.end(),
        [](const Entry& a, const Entry& b) { return a.round.asked_at < b.round.asked_at; }));
  }
  entries_.push_back({client, std::move(round)});
}

InformMemory& machine_inform_memory() {
  static InformMemory memory;
  return memory;
}
