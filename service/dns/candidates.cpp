#include "service/dns/candidates.h"

#include <libpsl.h>

#include <algorithm>
#include <optional>

#include "service/common/ascii.h"

std::optional<std::string> normalized_domain(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.')
    domain.remove_suffix(1);
  if (domain.empty())
    return std::nullopt;
  std::string out;
  out.reserve(domain.size());
  bool label_empty = true;
  for (const char letter : domain) {
    const char c = ascii_lower(letter);
    if (c == '.') {
      if (label_empty)
        return std::nullopt;
      label_empty = true;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      label_empty = false;
    } else {
      return std::nullopt;
    }
    out.push_back(c);
  }
  if (label_empty)
    return std::nullopt;
  return out;
}

namespace {

// The newest list on the system, else the one built into libpsl.
class PublicSuffixList {
 public:
  PublicSuffixList() : ctx_(psl_latest(nullptr)), owned_(ctx_ != nullptr) {
    if (ctx_ == nullptr)
      ctx_ = psl_builtin();
  }
  ~PublicSuffixList() {
    if (owned_)
      psl_free(const_cast<psl_ctx_t*>(ctx_));
  }
  PublicSuffixList(const PublicSuffixList&) = delete;
  PublicSuffixList& operator=(const PublicSuffixList&) = delete;

  const psl_ctx_t* get() const { return ctx_; }

 private:
  const psl_ctx_t* ctx_;
  bool owned_;
};

// The domains to ask under: each one's wpad name once, none a listed public suffix. The
// list's default "*" rule is left out, so an unlisted top label still counts as a domain.
class WpadDomains {
 public:
  void add(const std::string& domain) {
    if (list_.get() == nullptr ||
        psl_is_public_suffix2(list_.get(), domain.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) ||
        std::find(domains_.begin(), domains_.end(), domain) != domains_.end())
      return;
    domains_.push_back(domain);
  }

  // domain, then each parent down to its registrable domain (with the default rule).
  void add_devolved(const std::string& domain) {
    add(domain);
    const char* registrable =
        list_.get() ? psl_registrable_domain(list_.get(), domain.c_str()) : nullptr;
    if (registrable == nullptr)
      return;
    const std::string_view stop(registrable);  // points into domain
    std::string_view d(domain);
    while (d.size() > stop.size()) {
      d.remove_prefix(d.find('.') + 1);
      add(std::string(d));
    }
  }

  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const std::string& d : domains_)
      out.push_back("http://wpad." + d + "/wpad.dat");
    return out;
  }

 private:
  const PublicSuffixList list_;
  std::vector<std::string> domains_;
};

}  // namespace

std::vector<std::string> wpad_candidates(std::string_view domain,
                                         const std::vector<std::string>& search_list) {
  WpadDomains domains;
  if (const std::optional<std::string> name = normalized_domain(domain))
    domains.add_devolved(*name);
  for (const std::string& d : search_list) {
    if (const std::optional<std::string> name = normalized_domain(d))
      domains.add(*name);
  }
  return domains.urls();
}
