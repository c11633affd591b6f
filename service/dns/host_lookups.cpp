#include "service/dns/host_lookups.h"

#include "service/common/address_literal.h"
#include "service/common/ascii.h"
#include "service/common/dns_name.h"
#include "service/common/host_addresses.h"
#include "service/common/host_lookup_child.h"

namespace {

// More addresses than any name has; a longer reply means a broken lookup child.
constexpr std::size_t HOST_ADDRESSES_MAX_BYTES = 64 * 1024;

}  // namespace

void HostLookups::start(const std::string& host, NameForm form, QueryTime deadline) {
  const std::string key = ascii_lowercase(host);
  if (host.empty() || lookups_.count(key))
    return;
  // An address asks no server: no child needed. Anything else, digits and dots included
  // ("999.999.999.999", "1.2.3.4.5"), is a name, looked up in a child under the deadline.
  if (is_address_literal(host)) {
    lookups_[key] = {nullptr, deadline, literal_addresses(host)};
    return;
  }
  if (const auto fault = dns_name_fault(host)) {
    trace_.event(TraceStep::DNS, trace_quote(host) + ": not looked up, not a DNS name: " + *fault);
    lookups_[key] = {nullptr, deadline, AddressList{}};
    return;
  }
  // Asked at once, so that its reply waits in the socket however late it is collected.
  auto child = std::make_unique<EarlyChild>(
      [trace = trace_] { return host_lookup_work(LookupScope::HOSTS_FILE_AND_DNS, trace); }, now_,
      ChildConfinement(LOOKUP_CHILD, {}, trace_));
  child->send(HostLookupRequest{host, form}.encode(), deadline);
  lookups_[key] = {std::move(child), deadline, std::nullopt};
}

void HostLookups::abandon() {
  for (auto& [host, lookup] : lookups_) {
    if (lookup.child)
      lookup.child->abandon();
  }
}

Result<AddressList> HostLookups::wait(const std::string& host) {
  const auto it = lookups_.find(ascii_lowercase(host));
  if (it == lookups_.end())
    return Failure{"no answer from its lookup"};
  Lookup& lookup = it->second;
  if (!lookup.addresses) {
    const Result<AddressList> reply =
        read_host_lookup_reply(lookup.child->receive(HOST_ADDRESSES_MAX_BYTES, lookup.deadline));
    lookup.addresses = reply ? *reply : AddressList{};
    lookup.replied = !lookup.child->lost();
    // Done with: its exit overlaps the rest of the query.
    lookup.child->abandon();
  }
  if (!lookup.replied)
    return Failure{"no answer from its lookup"};
  if (lookup.addresses->empty())
    return Failure{"does not resolve"};
  return *lookup.addresses;
}
