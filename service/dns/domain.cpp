#include "service/dns/domain.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "service/common/ascii.h"
#include "service/common/bounded_file.h"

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
  MachineDomains found{
      domain_part(hostname),
      resolv_conf_search_list(
          read_bounded_file(resolv_conf_path, SYSTEM_FILE_MAX_BYTES).value_or(std::string()))};
  if (!found.domain && !hostname.empty()) {
    const std::optional<std::string> canonical = hosts_canonical_name(
        read_bounded_file(hosts_path, SYSTEM_FILE_MAX_BYTES).value_or(std::string()), hostname);
    if (canonical)
      found.domain = domain_part(*canonical);
  }
  if (!found.domain && !found.search_list.empty())
    found.domain = found.search_list.front();
  return found;
}
