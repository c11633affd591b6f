// What the service hands the evaluation child, what the child asks it meanwhile and what
// it replies; each with its encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/common/address_list.h"
#include "service/common/clock.h"

struct PacCall {
  std::string script;                     // the bytes as fetched
  std::string url;                        // UTF-8
  std::string host;                       // UTF-8
  std::optional<std::string> my_ip;       // what myIpAddress() answers; none: 127.0.0.1
  std::vector<std::string> my_addresses;  // what myIpAddressEx() answers
};

struct EvaluationRequest {
  // When the parent kills the child; the child reads its own limits off its clock from it.
  QueryTimeCode deadline = 0;
  PacCall call;

  std::string encode() const;
  // nullopt for a text that encode did not write.
  static std::optional<EvaluationRequest> decode(std::string_view text);
};

// What a script asks through the parent: every address of a name.
struct NameQuestion {
  std::string name;

  std::string encode() const;
  // nullopt for a text that encode did not write.
  static std::optional<NameQuestion> decode(std::string_view text);
};

// The parent's reply to a NameQuestion: the name's addresses (empty when it does not
// resolve), or none once the lookup budget is spent, after which the child asks no more.
struct NameAddresses {
  std::optional<AddressList> addresses;

  std::string encode() const;
  // A text that encode did not write reads as the budget spent.
  static NameAddresses decode(std::string_view text);
};
