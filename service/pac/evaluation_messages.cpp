#include "service/pac/evaluation_messages.h"

#include "service/common/child_message.h"

namespace {

// Addresses never hold a ";".
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items)
    out += (out.empty() ? "" : ";") + item;
  return out;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(';', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

constexpr char ADDRESSES = '=';
constexpr char BUDGET_SPENT = '!';

}  // namespace

std::string EvaluationRequest::encode() const {
  return pack_fields({std::to_string(left.count()), call.url, call.host, call.my_ip,
                      join(call.my_addresses), call.script});
}

std::optional<EvaluationRequest> EvaluationRequest::decode(std::string_view text) {
  FieldReader in(text);
  const auto left = in.number();
  auto url = in.text();
  auto host = in.text();
  auto my_ip = in.text();
  const auto my_addresses = in.text();
  auto script = in.text();
  if (!left || !url || !host || !my_ip || !my_addresses || !script || !in.at_end())
    return std::nullopt;
  return EvaluationRequest{std::chrono::milliseconds(*left),
                           {std::move(*script), std::move(*url), std::move(*host),
                            std::move(*my_ip), split(*my_addresses)}};
}

std::string LookupReply::encode() const {
  return budget_spent ? std::string(1, BUDGET_SPENT) : ADDRESSES + addresses;
}

LookupReply LookupReply::decode(std::string_view text) {
  if (text.empty() || text[0] != ADDRESSES)
    return {true, {}};
  return {false, std::string(text.substr(1))};
}
