#include "service/pac/name_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

#include "service/common/address_literal.h"
#include "service/common/budget.h"
#include "service/common/child_call.h"
#include "service/common/host_addresses.h"

namespace {

constexpr std::size_t MAX_NAME_BYTES = 253;
constexpr std::size_t MAX_ANSWER_BYTES = 64 * 1024;

// Runs in the lookup child: as the system resolver has it, search list and hosts file
// included, as a browser's script lookups are.
ChildWork prepare_lookups() {
  return
      [](const std::string& name) -> Result<std::string> { return host_addresses(name).encode(); };
}

}  // namespace

PacNameLookup::PacNameLookup(QueryTime deadline, const Trace& trace, ReadClock now)
    : deadline_(deadline), now_(now), trace_(trace) {}

PacNameLookup::~PacNameLookup() = default;

bool PacNameLookup::spent() const {
  return spent_ >= PAC_LOOKUP_BUDGET || lookups_ >= PAC_LOOKUP_MAX_COUNT || now_() >= deadline_;
}

AddressList PacNameLookup::resolve(const std::string& name) {
  if (name.empty() || name.size() > MAX_NAME_BYTES || name.find('\0') != std::string::npos)
    return {};
  if (is_address_literal(name))
    return {{name}};
  // As browsers do, and as no name server is asked for.
  if (name == "localhost" || name.ends_with(".localhost"))
    return {{"::1", "127.0.0.1"}};
  const auto known = answers_.find(name);
  if (known != answers_.end())
    return known->second;
  const auto start = now_();
  if (spent())
    return {};
  if (!child_)
    child_ = std::make_unique<EarlyChild>(prepare_lookups, now_,
                                          ChildConfinement(LOOKUP_CHILD, {}, trace_));
  const auto until = pac_lookup_until(start, spent_, deadline_);
  const Result<std::string> answer = child_->call(name, MAX_ANSWER_BYTES, until);
  const AddressList addresses = answer ? AddressList::decode(*answer) : AddressList{};
  spent_ += now_() - start;
  ++lookups_;
  answers_[name] = addresses;
  return addresses;
}
