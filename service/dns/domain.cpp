#include "service/dns/domain.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "service/common/ascii.h"
#include "service/common/bounded_file.h"
#include "service/common/trace.h"

namespace {

// Calls each(line words) for every line with the part from any of comment_chars cut off.
template <typename Each>
void for_each_line(std::string_view text, std::string_view comment_chars, Each each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t comment = line.find_first_of(comment_chars);
    if (comment != std::string_view::npos)
      line = line.substr(0, comment);
    if (!each(split_words(line)))
      return;
  }
}

std::optional<std::string> domain_part(std::string_view fqdn) {
  const std::size_t dot = fqdn.find('.');
  if (dot == std::string_view::npos || dot + 1 == fqdn.size())
    return std::nullopt;
  return std::string(fqdn.substr(dot + 1));
}

// What a name without a domain part lacks, as the trace says it; nothing for one with.
std::string without_domain(std::string_view name) {
  if (domain_part(name))
    return "";
  return name.find('.') == std::string_view::npos ? " has no dot" : " has no domain after its dot";
}

// The last resort: the search list's first domain.
MachineDomains with_search_list_domain(MachineDomains found, const std::string& resolv_conf_path,
                                       bool read) {
  if (found.domain)
    return found;
  if (!read)
    found.looked.push_back(resolv_conf_path + ": not read");
  else if (found.search_list.empty())
    found.looked.push_back(resolv_conf_path + ": no search or domain line");
  else
    found.looked.push_back(resolv_conf_path + ": first search domain " +
                           trace_quote(found.search_list.front()));
  if (!found.search_list.empty())
    found.domain = found.search_list.front();
  return found;
}

}  // namespace

std::optional<std::string> hosts_canonical_name(std::string_view hosts_text,
                                                std::string_view hostname) {
  std::optional<std::string> canonical;
  if (hostname.empty())
    return canonical;
  for_each_line(hosts_text, "#", [&](const std::vector<std::string_view>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (ascii_equal_ignoring_case(words[i], hostname)) {
        canonical = std::string(words[1]);
        return false;
      }
    }
    return true;
  });
  return canonical;
}

std::vector<std::string> resolv_conf_search_list(std::string_view resolv_conf_text) {
  std::vector<std::string> list;
  for_each_line(resolv_conf_text, "#;", [&](const std::vector<std::string_view>& words) {
    if (words.size() >= 2 && (words[0] == "domain" || words[0] == "search")) {
      list.clear();
      // "domain" names one domain, whatever follows it.
      const std::size_t end = words[0] == "domain" ? 2 : words.size();
      for (std::size_t i = 1; i < end; ++i) {
        const std::string d(words[i]);
        if (d != "." && std::find(list.begin(), list.end(), d) == list.end())
          list.push_back(d);
      }
    }
    return true;
  });
  return list;
}

MachineDomains machine_dns_domains(std::string_view hostname, const std::string& hosts_path,
                                   const std::string& resolv_conf_path) {
  MachineDomains found;
  const std::optional<std::string> resolv_conf =
      read_bounded_file(resolv_conf_path, SYSTEM_FILE_MAX_BYTES);
  if (resolv_conf)
    found.search_list = resolv_conf_search_list(*resolv_conf);

  found.domain = domain_part(hostname);
  if (hostname.empty())
    found.looked.push_back("no hostname");
  else
    found.looked.push_back("hostname " + trace_quote(hostname) + without_domain(hostname));
  if (found.domain || hostname.empty())
    return with_search_list_domain(std::move(found), resolv_conf_path, resolv_conf.has_value());

  const std::optional<std::string> hosts = read_bounded_file(hosts_path, SYSTEM_FILE_MAX_BYTES);
  const std::optional<std::string> canonical =
      hosts ? hosts_canonical_name(*hosts, hostname) : std::nullopt;
  if (!hosts)
    found.looked.push_back(hosts_path + ": not read");
  else if (!canonical)
    found.looked.push_back(hosts_path + ": no line for " + trace_quote(hostname));
  else
    found.looked.push_back(hosts_path + ": canonical name " + trace_quote(*canonical) +
                           without_domain(*canonical));
  if (canonical)
    found.domain = domain_part(*canonical);
  return with_search_list_domain(std::move(found), resolv_conf_path, resolv_conf.has_value());
}
