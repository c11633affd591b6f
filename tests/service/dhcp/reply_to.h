// A server's reply to an INFORM: the request's header (xid, chaddr) as a BOOTREPLY with a
// message type and, when given, option 252.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> dhcp_reply_to(const std::vector<std::uint8_t>& request,
                                               std::uint8_t message_type,
                                               const std::optional<std::string>& wpad) {
  constexpr std::size_t HEADER_AND_COOKIE = 240;
  std::vector<std::uint8_t> m(request.begin(),
                              request.begin() + std::min(request.size(), HEADER_AND_COOKIE));
  m.resize(HEADER_AND_COOKIE);
  m[0] = 2;
  for (const std::uint8_t b : {std::uint8_t{53}, std::uint8_t{1}, message_type})
    m.push_back(b);
  if (wpad) {
    m.push_back(252);
    m.push_back(static_cast<std::uint8_t>(wpad->size()));
    m.insert(m.end(), wpad->begin(), wpad->end());
  }
  m.push_back(255);
  return m;
}
