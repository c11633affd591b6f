#include "service/common/dns_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(DnsName, RefusesWhatNoNameServerCanBeAskedAndSaysWhy) {
  const std::string label63(63, 'a');
  // 3 labels of 63 and one of 61: 253 bytes exactly.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"wpad.lab.test", std::nullopt},
      {"wpad.lab.test.", std::nullopt},
      {"WPAD-1.Lab_2.test", std::nullopt},
      {"999.999.999.999", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {label63 + ".test", std::nullopt},
      {name253, std::nullopt},
      {name253 + ".", std::nullopt},
      {name253 + "c", "over 253 bytes"},
      {label63 + "a.test", "a label over 63 bytes"},
      {"", "an empty label"},
      {".", "an empty label"},
      {"a..b", "an empty label"},
      {".wpad.test", "an empty label"},
      {"wpad.test..", "an empty label"},
      {"bad host.test", "holds 0x20"},
      {"bad%2ehost.test", "holds '%'"},
      {"host\n.test", "holds 0x0a"},
      {std::string("host\0.test", 10), "holds 0x00"},
      {"b\xc3\xa4r.test", "holds 0xc3"},
      {"fe80::1%eth0", "holds ':'"},
      {"a/b", "holds '/'"},
  };
  for (const auto& [host, fault] : cases) {
    EXPECT_EQ(dns_name_fault(host), fault) << host;
  }
}

}  // namespace
