#include "service/dns/domain.h"

#include <iterator>
#include <vector>

#include "service/common/bounded_file.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at]))
      ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_blank(line[at]))
      ++at;
    if (at > start)
      words.push_back(line.substr(start, at - start));
  }
  return words;
}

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
    if (!each(words_of(line)))
      return;
  }
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

std::string domain_part(std::string_view fqdn) {
  const std::size_t dot = fqdn.find('.');
  if (dot == std::string_view::npos)
    return {};
  return std::string(fqdn.substr(dot + 1));
}

}  // namespace

std::string hosts_canonical_name(std::string_view hosts_text, std::string_view hostname) {
  std::string canonical;
  if (hostname.empty())
    return canonical;
  for_each_line(hosts_text, "#", [&](const std::vector<std::string_view>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (equal_ignoring_case(words[i], hostname)) {
        canonical = std::string(words[1]);
        return false;
      }
    }
    return true;
  });
  return canonical;
}

std::string resolv_conf_domain(std::string_view resolv_conf_text) {
  std::string domain;
  for_each_line(resolv_conf_text, "#;", [&](const std::vector<std::string_view>& words) {
    if (words.size() >= 2 && (words[0] == "domain" || words[0] == "search")) {
      domain = std::string(words[1]);
    }
    return true;
  });
  return domain == "." ? std::string() : domain;
}

std::string machine_dns_domain(std::string_view hostname, const std::string& hosts_path,
                               const std::string& resolv_conf_path) {
  std::string domain = domain_part(hostname);
  if (domain.empty() && !hostname.empty()) {
    domain = domain_part(
        hosts_canonical_name(read_bounded_file(hosts_path, SYSTEM_FILE_MAX_BYTES), hostname));
  }
  if (domain.empty())
    domain = resolv_conf_domain(read_bounded_file(resolv_conf_path, SYSTEM_FILE_MAX_BYTES));
  return domain;
}
