#include "service/dns/name_lookups.h"

#include "service/common/ascii.h"
#include "service/common/host_addresses.h"

namespace {

// More addresses than any name has; a longer answer means a broken lookup child.
constexpr std::size_t HOST_ADDRESSES_MAX_BYTES = 64 * 1024;

}  // namespace

void NameLookups::start(const std::string& host, NameForm form,
                        std::chrono::steady_clock::time_point deadline) {
  const std::string key = ascii_lowercase(host);
  if (host.empty() || lookups_.count(key))
    return;
  const bool literal = host.find(':') != std::string::npos ||
                       host.find_first_not_of("0123456789.") == std::string::npos;
  // An address asks no server: no child needed.
  if (literal) {
    lookups_[key] = {nullptr, deadline, host_addresses(host)};
    return;
  }
  // The lookup runs as the child starts; the request only collects its result.
  auto child = std::make_unique<EarlyChild>(
      [host, absolute = form == NameForm::ABSOLUTE] {
        // Not by a final dot, which glibc's hosts-file lookup never matches.
        if (absolute)
          look_up_without_search_list();
        const AddressList found = host_addresses(host);
        return ChildWork([found](const std::string&, std::string& result) {
          result = found.encode();
          return !found.empty();
        });
      },
      ChildConfinement(LOOKUP_CHILD, {}, trace_), now_);
  // Asked at once, so that its answer waits in the socket however late it is collected.
  child->send({}, deadline);
  lookups_[key] = {std::move(child), deadline, std::nullopt};
}

void NameLookups::abandon() {
  for (auto& [host, lookup] : lookups_) {
    if (lookup.child)
      lookup.child->abandon();
  }
}

AddressList NameLookups::wait(const std::string& host) {
  const auto it = lookups_.find(ascii_lowercase(host));
  if (it == lookups_.end())
    return {};
  Lookup& lookup = it->second;
  if (!lookup.addresses) {
    lookup.addresses = AddressList::decode(
        lookup.child->receive(HOST_ADDRESSES_MAX_BYTES, lookup.deadline).value_or(""));
    lookup.answered = !lookup.child->lost();
    // Done with: its exit overlaps the rest of the query.
    lookup.child->abandon();
  }
  return *lookup.addresses;
}

bool NameLookups::answered(const std::string& host) const {
  const auto it = lookups_.find(ascii_lowercase(host));
  return it != lookups_.end() && it->second.answered;
}
