// The INFORM round and its memory over the fake link, with servers that answer whatever the
// input says (fuzzed_dhcp_link.h); two rounds in turn, the second perhaps inside the first's
// interval, so that it answers from memory. Whatever comes back, no URL is one that no
// reply to the INFORM offered or has another origin, none comes twice, every round ends by
// its deadline, and no port is left open.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzzed_dhcp_link.h"
#include "service/common/budget.h"
#include "service/common/limits.h"
#include "service/dhcp/inform.h"

namespace {

using namespace fuzzed_dhcp;

void check_round(FakeInformLink& link, const std::vector<DhcpClient>& clients, InformMemory& memory,
                 milliseconds deadline_after, const Offered& offered) {
  const QueryTime until = inform_until(link.now(), link.now() + deadline_after);
  const DhcpInformOutcome outcome =
      dhcp_inform(link, clients, until, DHCP_SECOND_SERVER_WAIT, memory, Trace());
  FUZZ_CHECK(link.now() <= until);
  FUZZ_CHECK(link.ports_open() == 0);
  FUZZ_CHECK(outcome.replied <= outcome.asked);
  offered.check_each_offered_once(outcome.urls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto offered = std::make_shared<Offered>();
  FakeInformLink link;
  const std::vector<DhcpClient> clients = fuzzed_devices(input, link, offered);
  InformMemory memory;
  const auto step_limit = std::chrono::duration_cast<milliseconds>(DHCP_STEP_LIMIT).count();
  check_round(link, clients, memory,
              milliseconds{input.ConsumeIntegralInRange<long>(0, step_limit)}, *offered);
  link.advance_to(link.now() + milliseconds{input.ConsumeIntegralInRange(0, 2000)});
  check_round(link, clients, memory,
              milliseconds{input.ConsumeIntegralInRange<long>(0, step_limit)}, *offered);
  return 0;
}
