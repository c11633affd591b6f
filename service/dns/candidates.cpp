#include "service/dns/candidates.h"

#include <libpsl.h>

#include <optional>

#include "service/common/ascii.h"

namespace {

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

}  // namespace

std::vector<std::string> wpad_candidates(std::string_view domain) {
  const std::optional<std::string> name = normalized_domain(domain);
  if (!name || name->find('.') == std::string::npos)
    return {};
  const PublicSuffixList list;
  if (list.get() == nullptr || psl_is_public_suffix(list.get(), name->c_str()))
    return {};
  const char* registrable = psl_registrable_domain(list.get(), name->c_str());
  if (registrable == nullptr)
    return {};
  const std::string_view stop(registrable);  // points into *name

  std::vector<std::string> out;
  std::string_view d(*name);
  while (d.size() >= stop.size()) {
    out.push_back("http://wpad." + std::string(d) + "/wpad.dat");
    if (d.size() == stop.size())
      break;
    d.remove_prefix(d.find('.') + 1);
  }
  return out;
}
