#include "service/common/address_list.h"

#include "service/common/address_literal.h"

std::string AddressList::pin_text() const {
  std::string out;
  for (const std::string& address : items) {
    if (!out.empty())
      out += ',';
    out += bracketed(address);
  }
  return out;
}

std::string AddressList::script_text() const {
  std::string out;
  for (const std::string& address : items) {
    if (!out.empty())
      out += ';';
    out += address;
  }
  return out;
}

AddressList AddressList::decode(std::string_view text) {
  AddressList list;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(';'), text.size());
    if (end > 0)
      list.items.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return list;
}
