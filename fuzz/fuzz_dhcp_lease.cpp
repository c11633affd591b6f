// The lease-file parsers over arbitrary text: whatever they make of it, a URL they give is
// one the DHCP check lets through unchanged. dhclient's text, systemd-networkd's
// "OPTION_252=<hex>" lines, dhcpcd's raw replies.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "service/dhcp/dhclient_lease.h"
#include "service/dhcp/dhcpcd_lease.h"
#include "service/dhcp/networkd_lease.h"
#include "service/dhcp/packet.h"
#include "service/dhcp/wpad_url.h"

namespace {

void check_url(const std::optional<std::string>& url) {
  if (url)
    FUZZ_CHECK(checked_wpad_url(*url) == url);
}

void check_dhclient(std::string_view text) {
  check_url(dhclient_lease_wpad_url(text));
  // Text that opens no string, comment or block leaves a lease appended to it the newest.
  if (text.find_first_of("\"#{}") == std::string_view::npos) {
    const std::string appended =
        std::string(text) + "\nlease {\n  option wpad \"http://w.test/x.pac\";\n}\n";
    FUZZ_CHECK(dhclient_lease_wpad_url(appended) == "http://w.test/x.pac");
  }
}

void check_networkd(std::string_view text) {
  check_url(networkd_lease_wpad_url(text));
  // "http://w.test/" in hex, on a line of its own after text without the key.
  if (text.find("OPTION_252=") == std::string_view::npos) {
    FUZZ_CHECK(!networkd_lease_wpad_url(text));
    const std::string appended = std::string(text) + "\nOPTION_252=687474703a2f2f772e746573742f\n";
    FUZZ_CHECK(networkd_lease_wpad_url(appended) == "http://w.test/");
  }
}

void check_dhcpcd(std::string_view bytes) {
  const std::optional<std::string> url = dhcpcd_lease_wpad_url(bytes);
  check_url(url);
  if (url) {
    const auto reply =
        parse_dhcp_reply(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    FUZZ_CHECK(reply && reply->wpad);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_dhclient(text);
  check_networkd(text);
  check_dhcpcd(text);
  return 0;
}
