// Many discovery passes against the scripted service, every outcome in turn, with the
// report going to /dev/null. Each pass must give back every string the service handed
// over; resident memory after the last pass must be what it was early on.
// Usage: discovery_soak PASSES [MAX_RSS_GROWTH_KB]   (a negative limit only reports)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "proxy/discovery.h"
#include "tests/fake_kernel.h"

namespace {

constexpr long WARM_UP_PASSES = 1000;

struct Scenario {
  const char* name;
  void (*script)(FakeService&);
};

std::u16string long_list() {
  // Beyond the conversions' 16 KiB stack scratch area, with a surrogate pair in it.
  std::u16string list = u"http://u:p@first.test:3128;";
  list.append(12000, u'h');
  list += u"\U0001F600:1";
  return list;
}

const Scenario SCENARIOS[] = {
    {"two entries and a bypass",
     [](FakeService& s) {
       s.proxy = u"http://u:secret@a.test:3128; socks://b.test:1080";
       s.bypass = u"<local>";
     }},
    {"host longer than its field",
     [](FakeService& s) { s.proxy = u"http://" + std::u16string(300, u'x') + u":8080"; }},
    {"list beyond the scratch area", [](FakeService& s) { s.proxy = long_list(); }},
    {"ill-formed UTF-16", [](FakeService& s) { s.proxy = u"h\xD800\xE9st:1;\xDC00"; }},
    {"bypass only", [](FakeService& s) { s.bypass = u"*.local"; }},
    {"empty list", [](FakeService& s) { s.proxy = u""; }},
    {"list starting with a separator", [](FakeService& s) { s.proxy = u";a.test:1"; }},
    {"query fails",
     [](FakeService& s) {
       s.query_succeeds = false;
       s.proxy = u"never:1";
     }},
    {"null session", [](FakeService& s) { s.null_session = true; }},
    {"library missing", [](FakeService& s) { s.library_present = false; }},
    {"entry point missing",
     [](FakeService& s) { s.missing_entry_points = {"WinHttpGetProxyForUrl"}; }},
};

long resident_kb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status)
    return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0)
      kb = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return kb;
}

// Whatever the pass did with the strings, each one handed over is freed exactly once.
bool strings_given_back(const FakeService& service) {
  if (!service.live_strings.empty())
    return false;
  for (const std::string& call : service.calls) {
    if (call == "GlobalFree unknown-or-twice")
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PASSES [MAX_RSS_GROWTH_KB [BUILD_NAME]]\n", argv[0]);
    return 2;
  }
  const long passes = std::strtol(argv[1], nullptr, 10);
  const long max_growth_kb = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 512;
  // Several builds soak in one run: each line says which.
  const char* build = argc > 3 ? argv[3] : argv[0];
  // Early passes fill the allocator's caches, stdio's buffer and under ASan its quarantine
  // of freed blocks; measure after them.
  const long warm_up = std::min(passes, std::max(WARM_UP_PASSES, passes / 100));

  std::FILE* out = std::fopen("/dev/null", "w");
  if (!out) {
    std::perror("/dev/null");
    return 2;
  }
  const std::size_t scenarios = sizeof SCENARIOS / sizeof SCENARIOS[0];
  long first_kb = -1;
  for (long pass = 1; pass <= passes; ++pass) {
    const Scenario& scenario = SCENARIOS[static_cast<std::size_t>(pass) % scenarios];
    scenario.script(reset_fake_service());
    run_discovery_pass(FAKE_KERNEL, out);
    if (!strings_given_back(fake_service())) {
      std::fprintf(stderr, "soak %s: pass %ld (%s) did not free what the service handed over\n",
                   build, pass, scenario.name);
      return 1;
    }
    if (pass == warm_up)
      first_kb = resident_kb();
  }
  reset_fake_service();
  std::fclose(out);
  const long last_kb = resident_kb();

  std::printf(
      "soak %s: %ld passes over %zu outcomes, VmRSS %ld kB after pass %ld, %ld kB at the end\n",
      build, passes, scenarios, first_kb, warm_up, last_kb);
  if (max_growth_kb >= 0 && last_kb - first_kb > max_growth_kb) {
    std::fprintf(stderr, "soak %s: resident memory grew by %ld kB (limit %ld kB)\n", build,
                 last_kb - first_kb, max_growth_kb);
    return 1;
  }
  return 0;
}
