#include "service/pac/evaluation_messages.h"

#include <utility>

#include "service/common/child_message.h"

namespace {

// A question's first field: what it asks.
constexpr std::string_view ASKS_ADDRESSES = "addresses of";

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
  return pack_fields({std::to_string(deadline), call.url, call.host, optional_field(call.my_ip),
                      AddressList{call.my_addresses}.encode(), call.script});
}

std::optional<EvaluationRequest> EvaluationRequest::decode(std::string_view text) {
  FieldReader in(text);
  const auto deadline = in.number();
  auto url = in.text();
  auto host = in.text();
  const auto my_ip_field = in.text();
  auto my_ip = my_ip_field ? read_optional(*my_ip_field) : std::nullopt;
  const auto my_addresses = in.text();
  auto script = in.text();
  if (!deadline || !url || !host || !my_ip || !my_addresses || !script || !in.at_end())
    return std::nullopt;
  return EvaluationRequest{*deadline,
                           {std::move(*script), std::move(*url), std::move(*host),
                            std::move(*my_ip), AddressList::decode(*my_addresses).items}};
}

std::string NameQuestion::encode() const {
  return pack_fields({ASKS_ADDRESSES, name});
}

std::optional<NameQuestion> NameQuestion::decode(std::string_view text) {
  FieldReader in(text);
  const auto asks = in.text();
  auto name = in.text();
  if (asks != ASKS_ADDRESSES || !name || !in.at_end())
    return std::nullopt;
  return NameQuestion{std::move(*name)};
}

std::string NameAddresses::encode() const {
  return addresses ? ADDRESSES + addresses->encode() : std::string(1, BUDGET_SPENT);
}

NameAddresses NameAddresses::decode(std::string_view text) {
  if (text.empty() || text[0] != ADDRESSES)
    return {};
  return {AddressList::decode(text.substr(1))};
}
