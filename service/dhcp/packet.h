// DHCPINFORM requests and the parts of a reply that WPAD discovery needs (RFC 2131).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/common/result.h"

constexpr std::uint16_t DHCP_SERVER_PORT = 67;
constexpr std::uint16_t DHCP_CLIENT_PORT = 68;
constexpr std::uint8_t DHCP_MESSAGE_ACK = 5;
constexpr std::uint8_t DHCP_MESSAGE_NAK = 6;
constexpr std::uint8_t DHCP_MESSAGE_INFORM = 8;
constexpr std::uint8_t DHCP_OPTION_WPAD = 252;

// Who asks: one interface of this machine.
struct DhcpClient {
  std::array<std::uint8_t, 4> address{};       // ciaddr, network order
  std::uint8_t hardware_type = 1;              // ARP hardware type, 1 for Ethernet
  std::vector<std::uint8_t> hardware_address;  // at most 16 bytes; longer is cut
  std::string interface_name;  // client identifier when there is no hardware address
};

std::vector<std::uint8_t> build_dhcp_inform(const DhcpClient& client, std::uint32_t xid);

struct DhcpReply {
  std::uint32_t xid = 0;
  std::uint8_t hardware_length = 0;
  std::array<std::uint8_t, 16> hardware_address{};
  std::uint8_t message_type = 0;    // 0 when option 53 is missing
  std::uint8_t overloaded = 0;      // option 52: 1 file, 2 sname, 3 both fields hold options
  std::optional<std::string> wpad;  // option 252 as sent, its pieces joined
};

// Nothing for anything but a well-formed BOOTREPLY with the magic cookie and options that
// stay inside their field. Options are read from the options field, then from the file and
// sname fields where option 52 says so; the instances of one option are joined in that
// order (RFC 3396). A refusal says what was wrong.
Result<DhcpReply> parse_dhcp_reply(const std::uint8_t* data, std::size_t size);

// Whether the reply answers the INFORM that client sent with xid.
bool dhcp_reply_matches(const DhcpReply& reply, const DhcpClient& client, std::uint32_t xid);
