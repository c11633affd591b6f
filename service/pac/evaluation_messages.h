// What the service hands the evaluation child, and what it answers the child's name
// lookups with; each with its encoding.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/common/address_list.h"

struct PacCall {
  std::string script;                     // the bytes as fetched
  std::string url;                        // UTF-8
  std::string host;                       // UTF-8
  std::optional<std::string> my_ip;       // what myIpAddress() answers; none: 127.0.0.1
  std::vector<std::string> my_addresses;  // what myIpAddressEx() answers
};

struct EvaluationRequest {
  std::chrono::milliseconds left;  // the evaluation's time, counted from its start
  PacCall call;

  std::string encode() const;
  // nullopt for a text that encode did not write.
  static std::optional<EvaluationRequest> decode(std::string_view text);
};

// The parent's answer to a name: its addresses, or that the lookup budget is spent, after
// which the child asks no more.
struct LookupReply {
  bool budget_spent = false;
  AddressList addresses;

  std::string encode() const;
  // A text that encode did not write reads as the budget spent.
  static LookupReply decode(std::string_view text);
};
