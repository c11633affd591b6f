// The machine's DNS domain, found without asking DNS (a hostile server may never answer).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The canonical name hosts(5) gives for hostname (matched case-insensitively against every
// name of a line; the first matching line counts), or none.
std::optional<std::string> hosts_canonical_name(std::string_view hosts_text,
                                                std::string_view hostname);

// The resolver's search list: the domains of the last "domain" or "search" line, in order
// ("." and repeats dropped), or none.
std::vector<std::string> resolv_conf_search_list(std::string_view resolv_conf_text);

// Where the machine's wpad names come from.
struct MachineDomains {
  // The domain part of the host name if it holds a dot, else of its canonical name in the
  // hosts file, else the search list's first domain; none when there is none.
  std::optional<std::string> domain;
  std::vector<std::string> search_list;
  // Each place the domain was looked for, in order, and what it gave, for the trace: a
  // machine without a domain is the commonest reason WPAD finds nothing.
  std::vector<std::string> looked;
};
MachineDomains machine_dns_domains(std::string_view hostname, const std::string& hosts_path,
                                   const std::string& resolv_conf_path);
