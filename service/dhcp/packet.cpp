#include "service/dhcp/packet.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::uint8_t BOOTREQUEST = 1;
constexpr std::uint8_t BOOTREPLY = 2;
constexpr std::size_t FIXED_PART = 236;  // op .. file
constexpr std::size_t CHADDR_OFFSET = 28;
constexpr std::size_t CHADDR_SIZE = 16;
constexpr std::size_t SNAME_OFFSET = 44;
constexpr std::size_t SNAME_SIZE = 64;
constexpr std::size_t FILE_OFFSET = 108;
constexpr std::size_t FILE_SIZE = 128;
constexpr std::array<std::uint8_t, 4> MAGIC_COOKIE = {99, 130, 83, 99};
constexpr std::uint8_t OPTION_PAD = 0;
constexpr std::uint8_t OPTION_END = 255;
constexpr std::uint8_t OPTION_OVERLOAD = 52;
constexpr std::uint8_t OVERLOAD_FILE = 1;
constexpr std::uint8_t OVERLOAD_SNAME = 2;
constexpr std::uint8_t OPTION_MESSAGE_TYPE = 53;
constexpr std::uint8_t OPTION_PARAMETER_LIST = 55;
constexpr std::uint8_t OPTION_MAX_MESSAGE_SIZE = 57;
constexpr std::uint8_t OPTION_CLIENT_ID = 61;
// Subnet mask, router, DNS servers and domain name keep the request ordinary.
constexpr std::uint8_t REQUESTED_OPTIONS[] = {1, 3, 6, 15, DHCP_OPTION_WPAD};
// BOOTP's minimum message; some relays drop shorter ones.
constexpr std::size_t MIN_MESSAGE_SIZE = 300;
constexpr std::uint16_t MAX_REPLY_SIZE = 1500;

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 24);
  out[at + 1] = static_cast<std::uint8_t>(value >> 16);
  out[at + 2] = static_cast<std::uint8_t>(value >> 8);
  out[at + 3] = static_cast<std::uint8_t>(value);
}

std::uint32_t get_u32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// RFC 3396: every instance of an option, wherever it stands, is one piece of its value.
struct OptionValues {
  std::optional<std::string> message_type;
  std::optional<std::string> overload;
  std::optional<std::string> wpad;
};

enum class Area { options, file, sname };

void append_piece(std::optional<std::string>& value, const std::uint8_t* piece,
                  std::size_t length) {
  if (!value)
    value.emplace();
  value->append(reinterpret_cast<const char*>(piece), length);
}

// Adds the options of one area to values; the reason when the area is malformed. An option
// never runs past its area: a cut piece would make a cut value.
Result<Done> read_options(const std::uint8_t* area, std::size_t size, Area where,
                          OptionValues& values) {
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t code = area[at];
    if (code == OPTION_END)
      break;
    if (code == OPTION_PAD) {
      ++at;
      continue;
    }
    if (size - at < 2)
      return Failure{where == Area::options ? "an option without its length"
                                            : "an overloaded option without its length"};
    const std::size_t length = area[at + 1];
    const std::size_t value_at = at + 2;
    if (length > size - value_at) {
      switch (where) {
        case Area::options:
          return Failure{"an option longer than the message"};
        case Area::file:
          return Failure{"an option longer than the file field"};
        case Area::sname:
          return Failure{"an option longer than the sname field"};
      }
    }
    const std::uint8_t* value = area + value_at;
    if (code == OPTION_MESSAGE_TYPE) {
      append_piece(values.message_type, value, length);
    } else if (code == OPTION_OVERLOAD) {
      if (where != Area::options)
        return Failure{"option overload (52) inside an overloaded field"};
      append_piece(values.overload, value, length);
    } else if (code == DHCP_OPTION_WPAD) {
      append_piece(values.wpad, value, length);
    }
    at = value_at + length;
  }
  return Done{};
}

std::size_t hardware_length(const DhcpClient& client) {
  return std::min(client.hardware_address.size(), CHADDR_SIZE);
}

}  // namespace

std::vector<std::uint8_t> build_dhcp_inform(const DhcpClient& client, std::uint32_t xid) {
  std::vector<std::uint8_t> out(FIXED_PART, 0);
  // The whole message fits in MIN_MESSAGE_SIZE: one allocation, and no reallocation while
  // it grows, whose copy GCC 12 at -O3 took for one out of bounds.
  out.reserve(MIN_MESSAGE_SIZE);
  const std::size_t hlen = hardware_length(client);
  out[0] = BOOTREQUEST;
  out[1] = client.hardware_type;
  out[2] = static_cast<std::uint8_t>(hlen);
  put_u32(out, 4, xid);
  std::copy(client.address.begin(), client.address.end(), out.begin() + 12);
  std::copy_n(client.hardware_address.begin(), hlen, out.begin() + CHADDR_OFFSET);
  out.insert(out.end(), MAGIC_COOKIE.begin(), MAGIC_COOKIE.end());

  out.insert(out.end(), {OPTION_MESSAGE_TYPE, 1, DHCP_MESSAGE_INFORM});
  std::vector<std::uint8_t> id;
  if (hlen > 0) {
    id.push_back(client.hardware_type);
    id.insert(id.end(), client.hardware_address.begin(), client.hardware_address.begin() + hlen);
  } else {
    id.push_back(0);  // type 0: an identifier that is not a hardware address
    const std::size_t n = std::min<std::size_t>(client.interface_name.size(), 32);
    id.insert(id.end(), client.interface_name.begin(), client.interface_name.begin() + n);
  }
  if (id.size() >= 2) {
    out.push_back(OPTION_CLIENT_ID);
    out.push_back(static_cast<std::uint8_t>(id.size()));
    out.insert(out.end(), id.begin(), id.end());
  }
  out.insert(out.end(), {OPTION_MAX_MESSAGE_SIZE, 2, static_cast<std::uint8_t>(MAX_REPLY_SIZE >> 8),
                         static_cast<std::uint8_t>(MAX_REPLY_SIZE & 0xff)});
  out.push_back(OPTION_PARAMETER_LIST);
  out.push_back(sizeof REQUESTED_OPTIONS);
  out.insert(out.end(), std::begin(REQUESTED_OPTIONS), std::end(REQUESTED_OPTIONS));
  out.push_back(OPTION_END);
  if (out.size() < MIN_MESSAGE_SIZE)
    out.resize(MIN_MESSAGE_SIZE, OPTION_PAD);
  return out;
}

Result<DhcpReply> parse_dhcp_reply(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < FIXED_PART + MAGIC_COOKIE.size())
    return Failure{"shorter than a DHCP message"};
  if (data[0] != BOOTREPLY)
    return Failure{"not a BOOTREPLY"};
  if (!std::equal(MAGIC_COOKIE.begin(), MAGIC_COOKIE.end(), data + FIXED_PART))
    return Failure{"no DHCP magic cookie"};
  OptionValues values;
  const std::size_t options_at = FIXED_PART + MAGIC_COOKIE.size();
  if (const auto read = read_options(data + options_at, size - options_at, Area::options, values);
      !read)
    return Failure{read.reason()};
  if (values.overload) {
    if (values.overload->size() != 1 || (*values.overload)[0] < 1 || (*values.overload)[0] > 3)
      return Failure{"a bad option overload (52)"};
    // RFC 2131: the file field is read before the sname field.
    const auto fields = static_cast<std::uint8_t>((*values.overload)[0]);
    if ((fields & OVERLOAD_FILE) != 0) {
      if (const auto read = read_options(data + FILE_OFFSET, FILE_SIZE, Area::file, values); !read)
        return Failure{read.reason()};
    }
    if ((fields & OVERLOAD_SNAME) != 0) {
      if (const auto read = read_options(data + SNAME_OFFSET, SNAME_SIZE, Area::sname, values);
          !read)
        return Failure{read.reason()};
    }
  }
  if (values.message_type && values.message_type->size() != 1)
    return Failure{"a bad message type (53)"};

  DhcpReply reply;
  reply.xid = get_u32(data + 4);
  reply.hardware_length = std::min<std::uint8_t>(data[2], CHADDR_SIZE);
  std::copy_n(data + CHADDR_OFFSET, CHADDR_SIZE, reply.hardware_address.begin());
  if (values.message_type)
    reply.message_type = static_cast<std::uint8_t>((*values.message_type)[0]);
  if (values.overload)
    reply.overloaded = static_cast<std::uint8_t>((*values.overload)[0]);
  reply.wpad = std::move(values.wpad);
  return reply;
}

bool dhcp_reply_matches(const DhcpReply& reply, const DhcpClient& client, std::uint32_t xid) {
  if (reply.xid != xid)
    return false;
  const std::size_t hlen = hardware_length(client);
  if (reply.hardware_length != hlen)
    return false;
  return std::equal(client.hardware_address.begin(), client.hardware_address.begin() + hlen,
                    reply.hardware_address.begin());
}
