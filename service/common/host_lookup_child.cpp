#include "service/common/host_lookup_child.h"

#include "service/common/child_message.h"
#include "service/common/host_addresses.h"

namespace {

constexpr std::string_view ABSOLUTE_FORM = "absolute";
constexpr std::string_view AS_GIVEN_FORM = "as given";

}  // namespace

std::string HostLookupRequest::encode() const {
  return pack_fields({name, form == NameForm::ABSOLUTE ? ABSOLUTE_FORM : AS_GIVEN_FORM});
}

std::optional<HostLookupRequest> HostLookupRequest::decode(std::string_view text) {
  FieldReader in(text);
  std::optional<std::string> name = in.text();
  const std::optional<std::string> form = in.text();
  if (!name || !form || !in.at_end() || (*form != ABSOLUTE_FORM && *form != AS_GIVEN_FORM))
    return std::nullopt;
  return HostLookupRequest{std::move(*name),
                           *form == ABSOLUTE_FORM ? NameForm::ABSOLUTE : NameForm::AS_GIVEN};
}

ChildWork host_lookup_work(LookupScope scope, const Trace& trace) {
  const bool scoped = scope == LookupScope::SYSTEM || look_up_in_hosts_file_and_dns_only();
  return [scoped, trace](const std::string& text) -> Result<std::string> {
    const std::optional<HostLookupRequest> request = HostLookupRequest::decode(text);
    if (!request)
      return Failure{"not a lookup request"};
    if (!scoped) {
      trace.event(TraceStep::DNS,
                  trace_quote(request->name) + ": not looked up, the hosts line cannot be set");
      return Failure{"the hosts line cannot be set"};
    }
    // Not by a final dot, which glibc's hosts-file lookup never matches.
    look_up_as(request->form);
    const AddressList found = host_addresses(request->name);
    if (found.empty())
      return Failure{"no address"};
    return found.encode();
  };
}

Result<AddressList> read_host_lookup_reply(const Result<std::string>& reply) {
  if (!reply)
    return Failure{reply.reason()};
  return AddressList::decode(*reply);
}
