#include "service/dhcp/packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// RFC 2132's option codes the tables use.
constexpr std::uint8_t ROUTER = 3;
constexpr std::uint8_t DOMAIN_NAME = 15;
constexpr std::uint8_t OVERLOAD = 52;
constexpr std::uint8_t MESSAGE_TYPE = 53;
constexpr std::uint8_t PARAMETER_LIST = 55;
constexpr std::uint8_t CLIENT_ID = 61;
constexpr std::uint8_t WPAD = DHCP_OPTION_WPAD;

const DhcpClient CLIENT = {{10, 77, 0, 2}, 1, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, "c0"};
constexpr std::uint32_t XID = 0xA1B2C3D4;

// The options of a message, without checks: the builder's output is trusted here.
std::map<int, Bytes> options_of(const Bytes& m) {
  std::map<int, Bytes> out;
  for (std::size_t at = 240; at < m.size() && m[at] != 255;) {
    if (m[at] == 0) {
      ++at;
      continue;
    }
    out[m[at]] = Bytes(m.begin() + at + 2, m.begin() + at + 2 + m[at + 1]);
    at += 2 + m[at + 1];
  }
  return out;
}

Bytes option(std::uint8_t code, const std::string& value) {
  // Appended byte by byte: GCC 12 takes vector::insert here for an out-of-bounds copy.
  Bytes out = {code, static_cast<std::uint8_t>(value.size())};
  for (char c : value)
    out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

// A reply to CLIENT's INFORM carrying the given option bytes after the cookie.
Bytes reply_with(const Bytes& options, std::uint32_t xid = XID) {
  Bytes m(236, 0);
  m[0] = 2;
  m[1] = 1;
  m[2] = 6;
  m[4] = static_cast<std::uint8_t>(xid >> 24);
  m[5] = static_cast<std::uint8_t>(xid >> 16);
  m[6] = static_cast<std::uint8_t>(xid >> 8);
  m[7] = static_cast<std::uint8_t>(xid);
  std::copy(CLIENT.hardware_address.begin(), CLIENT.hardware_address.end(), m.begin() + 28);
  for (std::uint8_t b : {99, 130, 83, 99})
    m.push_back(b);
  for (std::uint8_t b : options)
    m.push_back(b);
  return m;
}

// A reply carrying these option pieces, in order.
Bytes reply_of(std::initializer_list<Bytes> parts) {
  Bytes options;
  for (const Bytes& p : parts)
    options.insert(options.end(), p.begin(), p.end());
  return reply_with(options);
}

const Bytes ACK = {MESSAGE_TYPE, 1, DHCP_MESSAGE_ACK};
const Bytes END = {255};
const std::string URL = "http://wpad.lab/wpad.dat";

// Parsed from a heap copy of exactly the given size, so a read past it is caught.
Result<DhcpReply> parse(const Bytes& m) {
  const std::vector<std::uint8_t> exact(m.begin(), m.end());
  return parse_dhcp_reply(exact.data(), exact.size());
}

TEST(BuildDhcpInform, AsksForWpadFromTheInterfaceAddress) {
  const Bytes m = build_dhcp_inform(CLIENT, XID);
  ASSERT_GE(m.size(), 300u);
  EXPECT_EQ(m[0], 1);  // BOOTREQUEST
  EXPECT_EQ(m[1], 1);
  EXPECT_EQ(m[2], 6);
  EXPECT_EQ(Bytes(m.begin() + 4, m.begin() + 8), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(Bytes(m.begin() + 10, m.begin() + 12), (Bytes{0, 0})) << "no broadcast flag";
  EXPECT_EQ(Bytes(m.begin() + 12, m.begin() + 16), (Bytes{10, 77, 0, 2})) << "ciaddr";
  EXPECT_EQ(Bytes(m.begin() + 16, m.begin() + 28), Bytes(12, 0)) << "yiaddr, siaddr, giaddr";
  EXPECT_EQ(Bytes(m.begin() + 28, m.begin() + 34), CLIENT.hardware_address);
  EXPECT_EQ(Bytes(m.begin() + 236, m.begin() + 240), (Bytes{99, 130, 83, 99}));
  const std::map<int, Bytes> opts = options_of(m);
  EXPECT_EQ(opts.at(MESSAGE_TYPE), Bytes{8});
  EXPECT_EQ(opts.at(CLIENT_ID), (Bytes{1, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  const Bytes& asked = opts.at(PARAMETER_LIST);
  EXPECT_NE(std::find(asked.begin(), asked.end(), WPAD), asked.end());
  EXPECT_EQ(opts.count(50), 0u) << "an INFORM requests no address";
}

TEST(BuildDhcpInform, NamesTheInterfaceWithoutHardwareAddress) {
  DhcpClient tunnel = CLIENT;
  tunnel.hardware_type = 0;
  tunnel.hardware_address.clear();
  tunnel.interface_name = "tun0";
  const Bytes m = build_dhcp_inform(tunnel, XID);
  EXPECT_EQ(m[2], 0);
  EXPECT_EQ(options_of(m).at(CLIENT_ID), (Bytes{0, 't', 'u', 'n', '0'}));
}

TEST(ParseDhcpReply, ReadsWhatMatchingNeeds) {
  const auto reply = parse(reply_of({ACK, option(WPAD, URL + '\0'), END}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->message_type, DHCP_MESSAGE_ACK);
  EXPECT_EQ(reply->wpad, URL + '\0');
  EXPECT_TRUE(dhcp_reply_matches(*reply, CLIENT, XID));
  EXPECT_FALSE(dhcp_reply_matches(*reply, CLIENT, XID + 1));
  DhcpClient other = CLIENT;
  other.hardware_address[5] ^= 1;
  EXPECT_FALSE(dhcp_reply_matches(*reply, other, XID));
  other.hardware_address = {0x02, 0x11, 0x22, 0x33, 0x44};
  EXPECT_FALSE(dhcp_reply_matches(*reply, other, XID)) << "a shorter chaddr is another client";
}

struct ReplyCase {
  const char* name;
  Bytes message;
  bool valid;
  std::optional<std::string> wpad;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseDhcpReplyCases : public testing::TestWithParam<ReplyCase> {};

TEST_P(ParseDhcpReplyCases, StaysInsideTheMessage) {
  const ReplyCase& c = GetParam();
  const Bytes exact = c.message;
  const Result<DhcpReply> reply = parse_dhcp_reply(exact.data(), exact.size());
  ASSERT_EQ(static_cast<bool>(reply), c.valid);
  EXPECT_EQ(reply.reason().empty(), c.valid)
      << "a refusal says why, an accepted reply has no reason";
  if (!reply)
    return;
  EXPECT_EQ(reply->wpad, c.wpad);
}

Bytes with_byte(Bytes m, std::size_t at, std::uint8_t value) {
  m[at] = value;
  return m;
}

const std::string LONG_PART(255, 'x');

// The sname (at 44, 64 bytes) or file (at 108, 128 bytes) field holding these bytes.
Bytes with_field(Bytes m, std::size_t at, std::size_t size, std::initializer_list<Bytes> parts) {
  Bytes field;
  for (const Bytes& p : parts)
    field.insert(field.end(), p.begin(), p.end());
  if (field.size() > size)
    std::abort();  // a fixture that does not fit its field
  std::copy(field.begin(), field.end(), m.begin() + static_cast<std::ptrdiff_t>(at));
  return m;
}
Bytes with_file(Bytes m, std::initializer_list<Bytes> parts) {
  return with_field(std::move(m), 108, 128, parts);
}
Bytes with_sname(Bytes m, std::initializer_list<Bytes> parts) {
  return with_field(std::move(m), 44, 64, parts);
}
Bytes overload(std::uint8_t fields) {
  return {52, 1, fields};
}
const Bytes FILE_ONLY = overload(1);
const Bytes SNAME_ONLY = overload(2);
const Bytes BOTH = overload(3);
// An option that fills the file field to its last byte, with no END after it.
const std::string FILE_FILLER(126, 'f');

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDhcpReplyCases,
    testing::Values(
        ReplyCase{"ack_without_wpad", reply_of({ACK, option(ROUTER, "\x0a\x4d\x00\x01"), END}),
                  true, std::nullopt},
        ReplyCase{"no_end_option", reply_of({ACK, option(WPAD, URL)}), true, URL},
        ReplyCase{"pads_between", reply_of({Bytes{0, 0}, ACK, Bytes{0}, option(WPAD, URL), END}),
                  true, URL},
        ReplyCase{"split_option_joined",
                  reply_of({ACK, option(WPAD, "http://wpad"), option(WPAD, ".lab/wpad.dat"), END}),
                  true, URL},
        ReplyCase{"two_full_pieces",
                  reply_of({ACK, option(WPAD, LONG_PART), option(WPAD, "y"), END}), true,
                  LONG_PART + "y"},
        ReplyCase{"after_end_ignored", reply_of({ACK, END, Bytes{WPAD, 200, 'h'}}), true,
                  std::nullopt},
        ReplyCase{"empty_wpad", reply_of({ACK, option(WPAD, ""), END}), true, ""},
        ReplyCase{"no_options_at_all", reply_with({}), true, std::nullopt},
        ReplyCase{"length_past_end", reply_of({ACK, Bytes{WPAD, 40, 'h', 't', 't', 'p'}}), false,
                  std::nullopt},
        ReplyCase{"overlong_by_one", reply_of({ACK, Bytes{WPAD, 3, 'a', 'b'}}), false,
                  std::nullopt},
        ReplyCase{"code_without_length", reply_of({ACK, Bytes{WPAD}}), false, std::nullopt},
        ReplyCase{"message_type_too_long", reply_of({Bytes{MESSAGE_TYPE, 2, 5, 5}, END}), false,
                  std::nullopt},
        ReplyCase{"message_type_empty", reply_of({Bytes{MESSAGE_TYPE, 0}, END}), false,
                  std::nullopt},
        ReplyCase{"request_not_reply", with_byte(reply_of({ACK, END}), 0, 1), false, std::nullopt},
        ReplyCase{"bad_cookie", with_byte(reply_of({ACK, END}), 239, 0), false, std::nullopt},
        ReplyCase{"shorter_than_header", Bytes(239, 2), false, std::nullopt},
        ReplyCase{"empty", Bytes{}, false, std::nullopt},
        // Option overload (52) and RFC 3396's order: options field, file, sname.
        ReplyCase{"wpad_only_in_file",
                  with_file(reply_of({ACK, FILE_ONLY, END}), {option(WPAD, URL), END}), true, URL},
        ReplyCase{"wpad_only_in_sname",
                  with_sname(reply_of({ACK, SNAME_ONLY, END}), {option(WPAD, URL), END}), true,
                  URL},
        ReplyCase{"split_between_options_and_file",
                  with_file(reply_of({ACK, FILE_ONLY, option(WPAD, "http://pac.corp."), END}),
                            {option(WPAD, "example/wpad.dat"), END}),
                  true, "http://pac.corp.example/wpad.dat"},
        ReplyCase{"file_before_sname",
                  with_sname(with_file(reply_of({ACK, BOTH, option(WPAD, "a"), END}),
                                       {Bytes{0}, option(WPAD, "b"), END}),
                             {option(WPAD, "c"), END}),
                  true, "abc"},
        ReplyCase{"message_type_in_file",
                  with_file(reply_of({FILE_ONLY, END}), {ACK, option(WPAD, URL)}), true, URL},
        ReplyCase{"file_field_filled_to_the_end",
                  with_file(reply_of({ACK, FILE_ONLY, END}), {option(DOMAIN_NAME, FILE_FILLER)}),
                  true, std::nullopt},
        ReplyCase{"file_not_read_without_overload",
                  with_file(reply_of({ACK, option(WPAD, URL), END}), {option(WPAD, "x"), END}),
                  true, URL},
        ReplyCase{"sname_not_read_when_only_file",
                  with_sname(with_file(reply_of({ACK, FILE_ONLY, END}), {option(WPAD, URL), END}),
                             {option(WPAD, "x"), END}),
                  true, URL},
        ReplyCase{"piece_past_the_file_field",
                  with_sname(with_file(reply_of({ACK, BOTH, option(WPAD, "http://pac"), END}),
                                       {Bytes(126, 0), Bytes{WPAD, 20}}),
                             {Bytes(19, 'y'), END}),
                  false, std::nullopt},
        ReplyCase{"piece_past_the_sname_field",
                  with_sname(reply_of({ACK, SNAME_ONLY, option(WPAD, "http://pac"), END}),
                             {Bytes(60, 0), Bytes{WPAD, 3, 'x', 'y'}}),
                  false, std::nullopt},
        ReplyCase{"code_without_length_ends_file",
                  with_file(reply_of({ACK, FILE_ONLY, END}), {Bytes(127, 0), Bytes{WPAD}}), false,
                  std::nullopt},
        ReplyCase{"overload_zero", reply_of({ACK, overload(0), option(WPAD, URL), END}), false,
                  std::nullopt},
        ReplyCase{"overload_four", reply_of({ACK, overload(4), option(WPAD, URL), END}), false,
                  std::nullopt},
        ReplyCase{"overload_two_bytes", reply_of({ACK, Bytes{OVERLOAD, 2, 1, 2}, END}), false,
                  std::nullopt},
        ReplyCase{"overload_twice", reply_of({ACK, FILE_ONLY, FILE_ONLY, END}), false,
                  std::nullopt},
        ReplyCase{"overload_inside_file",
                  with_file(reply_of({ACK, FILE_ONLY, END}), {SNAME_ONLY, option(WPAD, URL), END}),
                  false, std::nullopt},
        ReplyCase{"message_type_twice", with_file(reply_of({ACK, FILE_ONLY, END}), {ACK, END}),
                  false, std::nullopt}));

TEST(ParseDhcpReply, EveryTruncationIsRefusedOrConsistent) {
  const Bytes full = reply_of({ACK, option(DOMAIN_NAME, "lab"), option(WPAD, URL), END});
  for (std::size_t size = 0; size <= full.size(); ++size) {
    const auto reply = parse(Bytes(full.begin(), full.begin() + size));
    if (!reply)
      continue;
    if (reply->wpad) {
      EXPECT_EQ(*reply->wpad, URL) << "cut at " << size;
    }
  }
  EXPECT_TRUE(parse(full));
}

TEST(ParseDhcpReply, HardwareLengthIsCappedToChaddr) {
  const auto reply = parse(with_byte(reply_of({ACK, END}), 2, 200));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->hardware_length, 16);
}

TEST(ParseDhcpReply, NullData) {
  EXPECT_FALSE(parse_dhcp_reply(nullptr, 300));
}

}  // namespace
