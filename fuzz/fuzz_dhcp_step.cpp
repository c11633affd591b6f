// The whole DHCP step over the fake link, its servers as the input says (fuzzed_dhcp_link.h),
// beside lease sources that take any time up to their bound, or hang, and give any of a few
// URLs; two steps in turn on one memory, the second perhaps inside the first's interval.
// Whatever comes back: every URL was offered by a reply to the INFORM or by a lease source,
// with that origin; none comes twice; the round's come before the sources'; the sources are
// asked in their order, once each, within their bound and the deadline; the step ends by
// its deadline; no port is left open.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzzed_dhcp_link.h"
#include "service/common/limits.h"
#include "service/dhcp/dhcp_step.h"
#include "service/dhcp/wpad_url.h"

namespace {

using namespace fuzzed_dhcp;

// What the lease sources of the step under way saw.
struct SourceCalls {
  QueryTime deadline{};
  std::size_t asked = 0;
};

const std::string LEASE_ORIGIN = "lease source ";

std::vector<LeaseSource> fuzzed_sources(FuzzedDataProvider& input, FakeInformLink& link,
                                        Offered& offered, SourceCalls& calls) {
  std::vector<LeaseSource> sources;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "source" + std::to_string(i);
    const QueryClock::duration takes =
        input.ConsumeBool()
            ? QueryClock::duration::max() / 2
            : QueryClock::duration(milliseconds{input.ConsumeIntegralInRange(0, 250)});
    // As a source gives them: valid, best first, no repeats.
    std::vector<std::string> urls;
    for (int n = input.ConsumeIntegralInRange(0, 3); n > 0; --n) {
      const std::optional<std::string> url = checked_wpad_url(url_or_text(input, 100));
      if (url && std::find(urls.begin(), urls.end(), *url) == urls.end()) {
        urls.push_back(*url);
        offered.offer(*url, LEASE_ORIGIN + name);
      }
    }
    sources.push_back({name, [&link, &calls, i, takes, urls](QueryTime until, const Trace&) {
                         FUZZ_CHECK(calls.asked == i);
                         ++calls.asked;
                         FUZZ_CHECK(link.now() < calls.deadline);
                         FUZZ_CHECK(until <= calls.deadline);
                         FUZZ_CHECK(until <= link.now() + LEASE_SOURCE_WAIT);
                         link.advance_to(std::min(until, link.now() + takes));
                         return urls;
                       }});
  }
  return sources;
}

void check_step(FakeInformLink& link, const std::vector<DhcpClient>& clients,
                const std::vector<LeaseSource>& sources, InformMemory& memory,
                milliseconds deadline_after, const Offered& offered, SourceCalls& calls) {
  calls = {link.now() + deadline_after, 0};
  const std::vector<DiscoveredUrl> urls =
      dhcp_step_urls(link, clients, sources, memory, calls.deadline, Trace());
  FUZZ_CHECK(link.now() <= calls.deadline);
  FUZZ_CHECK(link.ports_open() == 0);
  offered.check_each_offered_once(urls);
  bool from_sources = false;
  for (const DiscoveredUrl& url : urls) {
    const bool lease = url.origin.rfind(LEASE_ORIGIN, 0) == 0;
    FUZZ_CHECK(lease || !from_sources);
    from_sources = from_sources || lease;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto offered = std::make_shared<Offered>();
  FakeInformLink link;
  const std::vector<DhcpClient> clients = fuzzed_devices(input, link, offered);
  SourceCalls calls;
  const std::vector<LeaseSource> sources = fuzzed_sources(input, link, *offered, calls);
  InformMemory memory;
  const auto step_limit = std::chrono::duration_cast<milliseconds>(DHCP_STEP_LIMIT).count();
  check_step(link, clients, sources, memory,
             milliseconds{input.ConsumeIntegralInRange<long>(0, step_limit)}, *offered, calls);
  link.advance_to(link.now() + milliseconds{input.ConsumeIntegralInRange(0, 2000)});
  check_step(link, clients, sources, memory,
             milliseconds{input.ConsumeIntegralInRange<long>(0, step_limit)}, *offered, calls);
  return 0;
}
