// The dhclient lease-file parser over arbitrary text: whatever it makes of the text, a URL
// it gives is one the DHCP check lets through unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "service/dhcp/lease.h"
#include "service/dhcp/wpad_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string url = dhclient_lease_wpad_url(text);
  if (!url.empty())
    FUZZ_CHECK(checked_wpad_url(url) == url);

  // Text that opens no string, comment or block leaves a lease appended to it the newest.
  if (text.find_first_of("\"#{}") == std::string_view::npos) {
    const std::string appended =
        std::string(text) + "\nlease {\n  option wpad \"http://w.test/x.pac\";\n}\n";
    FUZZ_CHECK(dhclient_lease_wpad_url(appended) == "http://w.test/x.pac");
  }
  return 0;
}
