// pac_logon.so: the caller's Kerberos credentials copied into a memory cache of the
// download child, which GSS-API then finds through KRB5CCNAME.
#include <krb5.h>

#include "service/fetch/logon_module.h"

namespace {

std::string cache_name(krb5_context context, krb5_ccache cache) {
  char* name = nullptr;
  if (krb5_cc_get_full_name(context, cache, &name) != 0 || !name)
    return {};
  std::string out(name);
  krb5_free_string(context, name);
  return out;
}

enum class Tickets { none, expired, valid };

// Whether the cache holds a ticket still valid now; configuration entries are no tickets.
Tickets tickets_in(krb5_context context, krb5_ccache cache) {
  krb5_timestamp now = 0;
  krb5_cc_cursor cursor = nullptr;
  if (krb5_timeofday(context, &now) != 0 || krb5_cc_start_seq_get(context, cache, &cursor) != 0)
    return Tickets::none;
  Tickets found = Tickets::none;
  krb5_creds creds;
  while (found != Tickets::valid && krb5_cc_next_cred(context, cache, &cursor, &creds) == 0) {
    if (!krb5_is_config_principal(context, creds.server))
      found = creds.times.endtime > now ? Tickets::valid : Tickets::expired;
    krb5_free_cred_contents(context, &creds);
  }
  krb5_cc_end_seq_get(context, cache, &cursor);
  return found;
}

void copy_tickets(krb5_context context, krb5_ccache cache, PacLogonCopy& out) {
  krb5_principal client = nullptr;
  if (krb5_cc_get_principal(context, cache, &client) != 0) {
    out.problem = "no Kerberos ticket";
    return;
  }
  const Tickets tickets = tickets_in(context, cache);
  krb5_ccache memory = nullptr;
  if (tickets != Tickets::valid)
    out.problem =
        tickets == Tickets::expired ? "the Kerberos tickets have expired" : "no Kerberos ticket";
  else if (krb5_cc_new_unique(context, "MEMORY", nullptr, &memory) != 0 ||
           krb5_cc_initialize(context, memory, client) != 0 ||
           krb5_cc_copy_creds(context, cache, memory) != 0)
    out.problem = "the Kerberos tickets could not be copied";
  else
    out.copy = cache_name(context, memory);
  // Closing a memory cache keeps it for the process; only a destroy would end it.
  if (memory)
    krb5_cc_close(context, memory);
  krb5_free_principal(context, client);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void proxyscout_logon_copy(PacLogonCopy* out) {
  krb5_context context = nullptr;
  if (krb5_init_context(&context) != 0) {
    out->problem = "no Kerberos configuration";
    return;
  }
  krb5_ccache cache = nullptr;
  if (krb5_cc_default(context, &cache) != 0) {
    const char* name = krb5_cc_default_name(context);
    out->looked_for = name ? name : "";
    out->problem = "no Kerberos credential cache";
  } else {
    out->looked_for = cache_name(context, cache);
    copy_tickets(context, cache, *out);
    krb5_cc_close(context, cache);
  }
  krb5_free_context(context);
}
