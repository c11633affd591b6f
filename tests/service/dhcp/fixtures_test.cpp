// What real servers sent and real clients kept, captured in the daemon lab (fixtures/,
// README.md there says how): every parser takes the URL out of its own daemon's output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "service/common/bounded_file.h"
#include "service/dhcp/dhclient_lease.h"
#include "service/dhcp/dhcpcd_lease.h"
#include "service/dhcp/networkd_lease.h"
#include "service/dhcp/packet.h"
#include "service/dhcp/wpad_url.h"

namespace {

enum class Format { inform_ack, dhclient, networkd, dhcpcd };

struct Fixture {
  const char* file;
  Format format;
  const char* expected;  // the URL, or "" where the client kept none
};

void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.file;
}

std::filesystem::path fixture_dir() {
  if (const char* dir = std::getenv("PROXYSCOUT_DHCP_FIXTURES"))
    return dir;
  return PROXYSCOUT_DHCP_FIXTURES;
}

std::string url_of(const std::string& bytes, Format format) {
  switch (format) {
    case Format::inform_ack: {
      const auto reply =
          parse_dhcp_reply(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      if (!reply || reply->message_type != DHCP_MESSAGE_ACK)
        return "(refused)";
      return reply->wpad ? checked_wpad_url(*reply->wpad).value_or("") : "";
    }
    case Format::dhclient:
      return dhclient_lease_wpad_url(bytes).value_or("");
    case Format::networkd:
      return networkd_lease_wpad_url(bytes).value_or("");
    case Format::dhcpcd:
      return dhcpcd_lease_wpad_url(bytes).value_or("");
  }
  return {};
}

class CapturedFromRealDaemons : public testing::TestWithParam<Fixture> {};

TEST_P(CapturedFromRealDaemons, GiveTheirUrl) {
  const std::filesystem::path path = fixture_dir() / GetParam().file;
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << path << " not captured (lab/daemons/capture_fixtures.sh)";
  EXPECT_EQ(url_of(read_bounded_file(path, SYSTEM_FILE_MAX_BYTES).value_or(std::string()),
                   GetParam().format),
            GetParam().expected);
}

#define PAC(name) "http://pac.lab.test/" name ".pac"

INSTANTIATE_TEST_SUITE_P(
    Files, CapturedFromRealDaemons,
    testing::Values(
        Fixture{"inform_ack_dhcpd_plain.bin", Format::inform_ack, PAC("inform_dhcpd_plain")},
        Fixture{"inform_ack_dhcpd_nul.bin", Format::inform_ack, PAC("inform_dhcpd_nul")},
        Fixture{"inform_ack_dhcpd_lf.bin", Format::inform_ack, PAC("inform_dhcpd_lf")},
        Fixture{"inform_ack_kea_plain.bin", Format::inform_ack, PAC("inform_kea_plain")},
        Fixture{"inform_ack_kea_nul.bin", Format::inform_ack, PAC("inform_kea_nul")},
        Fixture{"inform_ack_kea_lf.bin", Format::inform_ack, PAC("inform_kea_lf")},
        Fixture{"inform_ack_dnsmasq_plain.bin", Format::inform_ack, PAC("inform_dnsmasq_plain")},
        Fixture{"inform_ack_dnsmasq_nul.bin", Format::inform_ack, PAC("inform_dnsmasq_nul")},
        Fixture{"inform_ack_dnsmasq_lf.bin", Format::inform_ack, PAC("inform_dnsmasq_lf")},
        Fixture{"dhclient_lab0_plain.leases", Format::dhclient, PAC("lease_dhclient")},
        Fixture{"dhclient_lab0_lf.leases", Format::dhclient, PAC("lease_dhclient_lf")},
        Fixture{"networkmanager_dhclient_plain.lease", Format::dhclient,
                PAC("lease_networkmanager_dhclient")},
        Fixture{"networkmanager_dhclient_lf.lease", Format::dhclient,
                PAC("lease_networkmanager_dhclient_lf")},
        Fixture{"networkmanager_internal.lease", Format::dhclient, ""},
        Fixture{"networkd_lease_plain", Format::networkd, PAC("lease_networkd")},
        Fixture{"networkd_lease_nul", Format::networkd, PAC("lease_networkd_nul")},
        Fixture{"dhcpcd_lab0.lease", Format::dhcpcd, PAC("lease_dhcpcd")}));

}  // namespace
