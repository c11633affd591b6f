#include "service/pac/evaluation_messages.h"

#include "service/common/child_message.h"

namespace {

constexpr char ADDRESSES = '=';
constexpr char BUDGET_SPENT = '!';
// Before a field that is there; an empty field is one that is not.
constexpr char PRESENT = '+';

std::string optional_field(const std::optional<std::string>& value) {
  return value ? PRESENT + *value : std::string();
}

// Nothing when the field is neither empty nor marked present.
std::optional<std::optional<std::string>> read_optional(std::string_view field) {
  if (field.empty())
    return std::optional<std::string>();
  if (field.front() != PRESENT)
    return std::nullopt;
  return std::optional<std::string>(std::string(field.substr(1)));
}

}  // namespace

std::string EvaluationRequest::encode() const {
  return pack_fields({std::to_string(left.count()), call.url, call.host, optional_field(call.my_ip),
                      AddressList{call.my_addresses}.encode(), call.script});
}

std::optional<EvaluationRequest> EvaluationRequest::decode(std::string_view text) {
  FieldReader in(text);
  const auto left = in.number();
  auto url = in.text();
  auto host = in.text();
  const auto my_ip_field = in.text();
  auto my_ip = my_ip_field ? read_optional(*my_ip_field) : std::nullopt;
  const auto my_addresses = in.text();
  auto script = in.text();
  if (!left || !url || !host || !my_ip || !my_addresses || !script || !in.at_end())
    return std::nullopt;
  return EvaluationRequest{std::chrono::milliseconds(*left),
                           {std::move(*script), std::move(*url), std::move(*host),
                            std::move(*my_ip), AddressList::decode(*my_addresses).items}};
}

std::string LookupReply::encode() const {
  return budget_spent ? std::string(1, BUDGET_SPENT) : ADDRESSES + addresses.encode();
}

LookupReply LookupReply::decode(std::string_view text) {
  if (text.empty() || text[0] != ADDRESSES)
    return {true, {}};
  return {false, AddressList::decode(text.substr(1))};
}
