// A PAC answer as WinHTTP hands it on, and where a browser would read it otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct PacAnswerReading {
  // The addresses of the PROXY and HTTP entries before the first DIRECT, as the script wrote
  // them: "PROXY a:1; SOCKS b:2; PROXY c:3; DIRECT; PROXY d:4" -> "a:1;c:3". Empty: no proxy.
  std::string list;
  // Trace lines: each entry left out and why, then what a browser would do differently.
  std::vector<std::string> notes;
};

// Keywords are case-blind; entries are split at ';' and their words at any white space.
PacAnswerReading read_pac_answer(std::string_view answer);
