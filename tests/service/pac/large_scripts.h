// Scripts shaped like the large generated rule lists found in the wild.
#pragma once

#include <string>

// About 600 KB: a list of domains walked with dnsDomainIs, then one shExpMatch per rule.
// Only "www.last-rule.example" matches, by the last rule.
inline std::string rule_list_script() {
  std::string list = "var domains = [\n";
  for (int i = 0; list.size() < 300 * 1024; ++i)
    list += "  \".d" + std::to_string(i) + ".rule-" + std::to_string(i * 7919 % 100000) +
            ".example\",\n";
  list +=
      "];\nfunction FindProxyForURL(url, host) {\n"
      "  for (var i = 0; i < domains.length; i++)\n"
      "    if (dnsDomainIs(host, domains[i])) return \"PROXY list.example:1\";\n";
  for (int i = 0; list.size() < 600 * 1024; ++i)
    list += "  if (shExpMatch(host, \"*.s" + std::to_string(i) + ".example\")) return \"PROXY s" +
            std::to_string(i) + ".example:1\";\n";
  return list +
         "  if (shExpMatch(host, \"*.last-rule.example\")) return \"PROXY last.example:1\";\n"
         "  return \"DIRECT\";\n}\n";
}

// One condition of 2,500 terms joined by ||; "h2499.example" matches the last one.
inline std::string or_chain_script() {
  std::string terms;
  for (int i = 0; i < 2500; ++i)
    terms += (i ? " ||\n    host == \"h" : "host == \"h") + std::to_string(i) + ".example\"";
  return "function FindProxyForURL(url, host) {\n  if (" + terms +
         ")\n    return \"PROXY chain.example:1\";\n  return \"DIRECT\";\n}\n";
}
