#include "service/dhcp/dhcpcd_lease.h"

#include <cstdint>

#include "service/dhcp/packet.h"
#include "service/dhcp/wpad_url.h"

std::optional<std::string> dhcpcd_lease_wpad_url(std::string_view bytes) {
  const auto reply =
      parse_dhcp_reply(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!reply || !reply->wpad)
    return std::nullopt;
  if (reply->message_type != DHCP_MESSAGE_ACK && reply->message_type != 0)
    return std::nullopt;
  return checked_wpad_url(*reply->wpad);
}
