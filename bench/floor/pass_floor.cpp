// The floor a pass is held against: the work of the service's query done serially in one
// process, its libraries loaded once: one DHCPINFORM and its ACK, one lookup of the
// script's host, one plain GET of the script, one evaluation. Driven like the tool: a pass
// at start and one more for every byte on standard input; each pass prints its step times
// and its answer, then "floor: pass finished".
// Usage: pass_floor INTERFACE WPAD_HOST   (the DNS candidate is http://WPAD_HOST/wpad.dat)
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/floor/floor_dhcp.h"
#include "bench/floor/floor_eval.h"
#include "bench/floor/floor_fetch.h"
#include "service/common/limits.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string PROBE_URL = "http://www.example.com/";
const std::string PROBE_HOST = "www.example.com";

double ms_since(Clock::time_point& mark) {
  const Clock::time_point now = Clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
  mark = now;
  return ms;
}

void pass(const std::string& interface, const std::string& wpad_host) {
  Clock::time_point mark = Clock::now();
  const FloorInform inform = floor_dhcp_inform(interface, DHCP_WAIT);
  const double dhcp = ms_since(mark);
  std::string url = inform.wpad_url;
  std::string host = floor_url_host(url);
  if (host.empty()) {
    url = "http://" + wpad_host + "/wpad.dat";
    host = wpad_host;
  }
  const std::string addresses = floor_lookup(host);
  const double lookup = ms_since(mark);
  std::optional<std::string> script;
  if (!addresses.empty())
    script = floor_get(url, host, addresses);
  const double get = ms_since(mark);
  std::optional<std::string> answer;
  if (script)
    answer = floor_evaluate(*script, PROBE_URL, PROBE_HOST, inform.my_ip);
  const double eval = ms_since(mark);
  std::printf("floor: dhcp %.2f ms (%s), lookup %.2f ms, get %.2f ms, eval %.2f ms\n", dhcp,
              inform.answered ? "answered" : "no answer", lookup, get, eval);
  if (answer)
    std::printf("floor: answer '%s'\n", answer->c_str());
  else
    std::printf("floor: %s\n", script ? "no answer" : "no script");
  std::printf("floor: pass finished\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INTERFACE WPAD_HOST\n", argv[0]);
    return 2;
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return 1;
  char byte = 0;
  do {
    pass(argv[1], argv[2]);
  } while (read(STDIN_FILENO, &byte, 1) == 1);
  curl_global_cleanup();
  return 0;
}
