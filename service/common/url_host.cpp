#include "service/common/url_host.h"

namespace {

bool is_scheme_char(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first)
    return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where the authority starts, after "scheme://"; none without a scheme.
std::optional<std::size_t> authority_start(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == 0 || separator == std::string_view::npos)
    return std::nullopt;
  for (std::size_t i = 0; i < separator; ++i) {
    if (!is_scheme_char(url[i], i == 0))
      return std::nullopt;
  }
  return separator + 3;
}

std::string_view host_text(std::string_view url) {
  const std::optional<std::size_t> start = authority_start(url);
  if (!start)
    return {};
  std::string_view authority = url.substr(*start);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos)
    authority.remove_prefix(at + 1);

  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return {};
    return authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

std::optional<std::string> url_host(std::string_view url) {
  const std::string_view host = host_text(url);
  if (host.empty())
    return std::nullopt;
  return std::string(host);
}
