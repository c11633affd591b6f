// What one run of a script takes from outside the engine and gives back: all that crosses
// between pac_eval.so and the service that loads it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the library's functions reach outside the engine.
struct PacHooks {
  // "a;b": every address of a name; none when it does not resolve.
  std::function<std::optional<std::string>(const std::string& name)> resolve;
  // What alert() and console's functions write: source is "alert", "console.log", ...
  std::function<void(const std::string& source, const std::string& text)> show;
  // The clock of the date and time functions: milliseconds since 1970.
  std::function<double()> now_ms;
  std::optional<std::string> my_ip;       // myIpAddress(); none gives 127.0.0.1
  std::vector<std::string> my_addresses;  // myIpAddressEx()
};

struct PacOutcome {
  std::optional<std::string> answer;  // UTF-8
  std::string error;                  // without an answer: why, with the script's line
};
