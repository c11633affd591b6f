// The numeric addresses of a host, in the resolver's order: one type wherever they go, to
// the fetch that pins them for libcurl and to a script's name lookups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct AddressList {
  std::vector<std::string> items;  // "192.0.2.1", "2001:db8::1"

  bool empty() const { return items.empty(); }
  bool operator==(const AddressList&) const = default;

  // As CURLOPT_RESOLVE takes them, and the trace shows them: "192.0.2.1,[2001:db8::1]".
  std::string pin_text() const;
  // As dnsResolveEx() answers: "192.0.2.1;2001:db8::1".
  std::string script_text() const;

  // In a child message; an address never holds the separator.
  std::string encode() const { return script_text(); }
  static AddressList decode(std::string_view text);
};
