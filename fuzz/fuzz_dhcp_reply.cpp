// The DHCP reply parser over arbitrary datagrams, and the WPAD URL check over what it
// takes from them. A refusal says why; a field that option 52 does not name is never read;
// a reply to the service's own INFORM always parses and matches.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "service/dhcp/packet.h"
#include "service/dhcp/wpad_url.h"

namespace {

constexpr std::size_t MAX_URL_LENGTH = 2048;

bool starts_with_ignoring_case(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != prefix[i])
      return false;
  }
  return true;
}

// What the service may fetch: an http or https URL of printable ASCII without blanks.
void check_wpad_url(const std::optional<std::string>& checked) {
  if (!checked)
    return;
  const std::string& url = *checked;
  FUZZ_CHECK(!url.empty() && url.size() <= MAX_URL_LENGTH);
  FUZZ_CHECK(starts_with_ignoring_case(url, "http://") ||
             starts_with_ignoring_case(url, "https://"));
  for (const char c : url)
    FUZZ_CHECK(c > ' ' && c <= '~');
  FUZZ_CHECK(checked_wpad_url(url) == url);
}

constexpr std::size_t SNAME_OFFSET = 44;
constexpr std::size_t FILE_OFFSET = 108;
constexpr std::size_t FIELD_END = 236;

bool same_result(const Result<DhcpReply>& a, const Result<DhcpReply>& b) {
  if (static_cast<bool>(a) != static_cast<bool>(b))
    return false;
  return !a || (a->message_type == b->message_type && a->wpad == b->wpad &&
                a->overloaded == b->overloaded);
}

// A field that option 52 does not name is a name or a boot file, never options: what it
// holds changes nothing.
void check_unread_field(const std::uint8_t* data, std::size_t size, const Result<DhcpReply>& reply,
                        std::size_t from, std::size_t to) {
  if (size < FIELD_END)
    return;
  std::vector<std::uint8_t> changed(data, data + size);
  for (std::size_t i = from; i < to; ++i)
    changed[i] = static_cast<std::uint8_t>(~changed[i]);
  FUZZ_CHECK(same_result(reply, parse_dhcp_reply(changed.data(), changed.size())));
}

void check_parsed(const std::uint8_t* data, std::size_t size) {
  const Result<DhcpReply> reply = parse_dhcp_reply(data, size);
  FUZZ_CHECK(static_cast<bool>(reply) == reply.reason().empty());
  if (!reply)
    return;
  FUZZ_CHECK(data[0] == 2);
  FUZZ_CHECK(reply->hardware_length <= reply->hardware_address.size());
  FUZZ_CHECK(!reply->wpad || reply->wpad->size() <= size);
  FUZZ_CHECK(reply->overloaded <= 3);
  if ((reply->overloaded & 1) == 0)
    check_unread_field(data, size, reply, FILE_OFFSET, FIELD_END);
  if ((reply->overloaded & 2) == 0)
    check_unread_field(data, size, reply, SNAME_OFFSET, FILE_OFFSET);
  if (reply->wpad)
    check_wpad_url(checked_wpad_url(*reply->wpad));
}

// The INFORM the service would send for a client made of the input, answered in kind: the
// same message with op BOOTREPLY and an ACK type.
void check_own_inform(FuzzedDataProvider& input) {
  DhcpClient client;
  const std::vector<std::uint8_t> address = input.ConsumeBytes<std::uint8_t>(4);
  std::copy(address.begin(), address.end(), client.address.begin());
  client.hardware_type = input.ConsumeIntegral<std::uint8_t>();
  client.hardware_address = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 20));
  client.interface_name = input.ConsumeRandomLengthString(40);
  const auto xid = input.ConsumeIntegral<std::uint32_t>();

  std::vector<std::uint8_t> message = build_dhcp_inform(client, xid);
  FUZZ_CHECK(message.size() >= 300);
  message[0] = 2;
  const Result<DhcpReply> reply = parse_dhcp_reply(message.data(), message.size());
  FUZZ_CHECK(static_cast<bool>(reply));
  FUZZ_CHECK(reply->xid == xid);
  FUZZ_CHECK(reply->message_type == DHCP_MESSAGE_INFORM);
  FUZZ_CHECK(!reply->wpad);
  FUZZ_CHECK(dhcp_reply_matches(*reply, client, xid));
  FUZZ_CHECK(!dhcp_reply_matches(*reply, client, xid + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_parsed(data, size);
  FuzzedDataProvider input(data, size);
  check_own_inform(input);
  return 0;
}
