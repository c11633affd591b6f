#include "service/dns/wpad.h"

#include <limits.h>
#include <unistd.h>

#include "service/dns/candidates.h"

namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts)
    out += (out.empty() ? "" : separator) + part;
  return out;
}

}  // namespace

std::vector<std::string> wpad_urls_of(const MachineDomains& domains, const Trace& trace) {
  const std::string looked = joined(domains.looked, "; ");
  if (!domains.domain) {
    trace.event(TraceStep::DNS, "no DNS domain: " + looked);
    return {};
  }
  trace.event(TraceStep::DNS, "domain " + trace_quote(*domains.domain) + ": " + looked);
  std::vector<std::string> urls = wpad_candidates(*domains.domain, domains.search_list);
  if (urls.empty()) {
    std::vector<std::string> asked{trace_quote(*domains.domain)};
    for (const std::string& d : domains.search_list) {
      if (d != *domains.domain)
        asked.push_back(trace_quote(d));
    }
    trace.event(TraceStep::DNS, "no wpad name under " + joined(asked, ", ") +
                                    ": each is a public suffix or no DNS name");
  }
  return urls;
}

std::vector<std::string> dns_wpad_urls(const Trace& trace) {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    name[0] = '\0';
  return wpad_urls_of(machine_dns_domains(name, "/etc/hosts", "/etc/resolv.conf"), trace);
}
