// The lookup child's side: the one place where the service asks a name service, so that a
// lookup stuck on a silent DNS server costs its child's deadline and nothing more.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/common/address_list.h"
#include "service/common/child_call.h"
#include "service/common/name_form.h"
#include "service/common/result.h"
#include "service/common/trace.h"

// Which name services a lookup child may ask.
enum class LookupScope {
  // The hosts file and unicast DNS, whatever nsswitch.conf names: a WPAD candidate, a DHCP
  // URL's host or a configuration URL's host is never asked of a service that a host on
  // the link may answer uninvited (mDNS, LLMNR, NetBIOS/WINS), as Windows stopped doing
  // for WPAD. Decided here, not left to the child's filter refusing the Unix sockets of
  // avahi, winbindd or systemd-resolved.
  HOSTS_FILE_AND_DNS,
  // The system resolver as nsswitch.conf has it, as a browser's script lookups are.
  SYSTEM,
};

struct HostLookupRequest {
  std::string name;
  NameForm form = NameForm::AS_GIVEN;

  std::string encode() const;
  // nullopt for a text that encode did not write.
  static std::optional<HostLookupRequest> decode(std::string_view text);
};

// In the child: the work that answers each request with the name's addresses
// (AddressList's encoding), or why there are none.
ChildWork host_lookup_work(LookupScope scope, const Trace& trace);

// In the parent: the addresses the child sent, or its reason for none.
Result<AddressList> read_host_lookup_reply(const Result<std::string>& reply);
