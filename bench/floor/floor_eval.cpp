#include "bench/floor/floor_eval.h"

#include <pacparser.h>

#include <cstdarg>

namespace {

int discard_error(const char*, va_list) {
  return 0;
}

}  // namespace

// Set up, run and torn down each time, as each pass of the service sets up its own.
std::optional<std::string> floor_evaluate(const std::string& script, const std::string& url,
                                          const std::string& host, const std::string& my_ip) {
  pacparser_set_error_printer(discard_error);
  pacparser_enable_microsoft_extensions();
  if (!pacparser_init())
    return std::nullopt;
  pacparser_setmyip(my_ip.c_str());
  std::optional<std::string> answer;
  if (pacparser_parse_pac_string(script.c_str())) {
    const char* result = pacparser_find_proxy(url.c_str(), host.c_str());
    if (result)
      answer = result;
  }
  pacparser_cleanup();
  return answer;
}
