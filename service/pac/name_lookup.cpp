#include "service/pac/name_lookup.h"

#include <algorithm>

#include "service/common/address_literal.h"
#include "service/common/budget.h"
#include "service/common/child_call.h"
#include "service/common/host_lookup_child.h"

namespace {

constexpr std::size_t MAX_NAME_BYTES = 253;
constexpr std::size_t MAX_REPLY_BYTES = 64 * 1024;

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
    child_ = std::make_unique<EarlyChild>(
        [trace = trace_] { return host_lookup_work(LookupScope::SYSTEM, trace); }, now_,
        ChildConfinement(LOOKUP_CHILD, {}, trace_));
  const auto until = pac_lookup_until(start, spent_, deadline_);
  const Result<AddressList> reply = read_host_lookup_reply(
      child_->call(HostLookupRequest{name, NameForm::AS_GIVEN}.encode(), MAX_REPLY_BYTES, until));
  const AddressList addresses = reply ? *reply : AddressList{};
  spent_ += now_() - start;
  ++lookups_;
  answers_[name] = addresses;
  return addresses;
}
