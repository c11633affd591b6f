#include "service/common/local_address.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const std::string HEADER =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string route(const std::string& iface, const std::string& destination,
                  const std::string& flags, const std::string& metric, const std::string& mask) {
  return iface + "\t" + destination + "\t0100A8C0\t" + flags + "\t0\t0\t" + metric + "\t" + mask +
         "\t0\t0\t0\n";
}

constexpr unsigned UP = IFF_UP | IFF_RUNNING;

const std::vector<InterfaceAddress> ADDRESSES = {
    {"lo", UP | IFF_LOOPBACK, {127, 0, 0, 1}},
    {"eth0", UP, {192, 168, 1, 20}},
    {"wlan0", UP, {10, 0, 0, 7}},
    {"down0", IFF_BROADCAST, {172, 16, 0, 1}},
};

struct AddressCase {
  const char* name;
  std::optional<std::string> routes;  // none: the table could not be read
  std::vector<InterfaceAddress> addresses;
  std::optional<std::string> expected;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << c.name;
}

class LocalIpv4Address : public testing::TestWithParam<AddressCase> {};

TEST_P(LocalIpv4Address, FollowsTheDefaultRoute) {
  EXPECT_EQ(local_ipv4_address(GetParam().routes, GetParam().addresses), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalIpv4Address,
    testing::Values(
        AddressCase{"default_route_interface",
                    HEADER + route("eth0", "0001A8C0", "0001", "0", "00FFFFFF") +
                        route("wlan0", "00000000", "0003", "600", "00000000"),
                    ADDRESSES, "10.0.0.7"},
        AddressCase{"lowest_metric_wins",
                    HEADER + route("wlan0", "00000000", "0003", "600", "00000000") +
                        route("eth0", "00000000", "0003", "100", "00000000"),
                    ADDRESSES, "192.168.1.20"},
        AddressCase{"route_that_is_not_up_ignored",
                    HEADER + route("wlan0", "00000000", "0002", "0", "00000000"), ADDRESSES,
                    "192.168.1.20"},
        AddressCase{"route_to_a_down_interface",
                    HEADER + route("down0", "00000000", "0003", "0", "00000000"), ADDRESSES,
                    "192.168.1.20"},
        AddressCase{"no_default_route_first_usable",
                    HEADER + route("wlan0", "0000000A", "0001", "0", "000000FF"), ADDRESSES,
                    "192.168.1.20"},
        AddressCase{"unreadable_table_first_usable", std::nullopt, ADDRESSES, "192.168.1.20"},
        AddressCase{"header_only_text_is_no_route",
                    route("wlan0", "00000000", "0003", "0", "00000000"), ADDRESSES, "192.168.1.20"},
        AddressCase{"garbage_table", HEADER + "wlan0 zz 0 0003 0 0 x 00000000\n\n\t\n", ADDRESSES,
                    "192.168.1.20"},
        AddressCase{"default_via_loopback_never_127",
                    HEADER + route("lo", "00000000", "0003", "0", "00000000"),
                    {{"lo", UP | IFF_LOOPBACK, {127, 0, 0, 1}}, {"eth1", UP, {127, 0, 1, 1}}},
                    std::nullopt},
        AddressCase{
            "nothing_usable", "", {{"lo", UP | IFF_LOOPBACK, {127, 0, 0, 1}}}, std::nullopt},
        AddressCase{"no_addresses", HEADER, {}, std::nullopt}));

}  // namespace
