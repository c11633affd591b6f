// Scripts shaped like the heavy ones found in the wild, which do most of their work at
// load: each with the host it is asked about (an address, so no name is looked up) and the
// answer it gives for that host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/service/pac/large_scripts.h"

struct HeavyScript {
  std::string name;
  std::string script;
  std::string host;
  std::string answer;
};

namespace heavy_detail {

// count distinct-looking blocks "a.b.c.0/n" spread over the address space, the same on
// every run; the last is 203.0.113.0/24, which the scripts are asked about.
inline std::vector<std::string> cidr_blocks(int count) {
  std::vector<std::string> blocks;
  std::uint32_t state = 12345;
  for (int i = 0; i + 1 < count; ++i) {
    state = state * 1103515245u + 12345u;
    const std::uint32_t address = (state >> 8) % 200 + 1;
    state = state * 1103515245u + 12345u;
    const int bits = 12 + static_cast<int>((state >> 16) % 13);
    blocks.push_back(std::to_string(address) + "." + std::to_string((state >> 4) & 255) + "." +
                     std::to_string((state >> 12) & 255) + ".0/" + std::to_string(bits));
  }
  blocks.push_back("203.0.113.0/24");
  return blocks;
}

inline std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[\n";
  for (const std::string& item : items)
    out += "  \"" + item + "\",\n";
  return out + "]";
}

// Turns "a.b.c.d/n" into the start of the block and its size, as such scripts do.
constexpr const char* PARSE_BLOCK = R"(
function parseBlock(text) {
  var slash = text.indexOf("/");
  var parts = text.substring(0, slash).split(".");
  var bits = parseInt(text.substring(slash + 1), 10);
  var address = ((parseInt(parts[0], 10) << 24) | (parseInt(parts[1], 10) << 16) |
                 (parseInt(parts[2], 10) << 8) | parseInt(parts[3], 10)) >>> 0;
  var size = Math.pow(2, 32 - bits);
  return { start: address - (address % size), bits: bits, size: size };
}
function addressValue(ip) {
  var parts = ip.split(".");
  return ((parseInt(parts[0], 10) << 24) | (parseInt(parts[1], 10) << 16) |
          (parseInt(parts[2], 10) << 8) | parseInt(parts[3], 10)) >>> 0;
}
)";

}  // namespace heavy_detail

// A binary radix tree of 5,000 CIDR blocks built at load, one node per bit.
inline HeavyScript radix_tree_script() {
  using namespace heavy_detail;
  std::string script = "var blocks = " + quoted_list(cidr_blocks(5000)) + ";\n" + PARSE_BLOCK +
                       R"(
var root = { zero: null, one: null, leaf: false };
function insert(block) {
  var node = root;
  for (var bit = 0; bit < block.bits; bit++) {
    var one = Math.floor(block.start / Math.pow(2, 31 - bit)) % 2 === 1;
    var next = one ? node.one : node.zero;
    if (next === null) {
      next = { zero: null, one: null, leaf: false };
      if (one) node.one = next; else node.zero = next;
    }
    node = next;
  }
  node.leaf = true;
}
for (var i = 0; i < blocks.length; i++) insert(parseBlock(blocks[i]));
function inTree(value) {
  var node = root;
  for (var bit = 0; bit < 32 && node !== null; bit++) {
    if (node.leaf) return true;
    node = (Math.floor(value / Math.pow(2, 31 - bit)) % 2 === 1) ? node.one : node.zero;
  }
  return node !== null && node.leaf;
}
function FindProxyForURL(url, host) {
  var ip = dnsResolve(host);
  if (ip === null) return "DIRECT";
  return inTree(addressValue(ip)) ? "PROXY tree.example:3128" : "DIRECT";
}
)";
  return {"radix_tree_5000", script, "203.0.113.7", "PROXY tree.example:3128"};
}

// The same blocks as a table of ranges sorted at load, searched by halves.
inline HeavyScript range_table_script() {
  using namespace heavy_detail;
  std::string script = "var blocks = " + quoted_list(cidr_blocks(5000)) + ";\n" + PARSE_BLOCK +
                       R"(
var ranges = blocks.map(parseBlock).map(function (b) { return [b.start, b.start + b.size - 1]; });
ranges.sort(function (a, b) { return a[0] - b[0]; });
function inRanges(value) {
  var low = 0, high = ranges.length - 1;
  while (low <= high) {
    var middle = (low + high) >> 1;
    if (ranges[middle][1] < value) low = middle + 1;
    else if (ranges[middle][0] > value) high = middle - 1;
    else return true;
  }
  return false;
}
function FindProxyForURL(url, host) {
  var ip = dnsResolve(host);
  return ip !== null && inRanges(addressValue(ip)) ? "PROXY ranges.example:3128" : "DIRECT";
}
)";
  return {"range_table_5000", script, "203.0.113.7", "PROXY ranges.example:3128"};
}

// 10,000 patterns tried in turn with shExpMatch; only the last one matches.
inline HeavyScript shexp_list_script() {
  std::string list = "var patterns = [\n";
  for (int i = 0; i < 9999; ++i)
    list += "  \"*.site" + std::to_string(i) + ".example/*\",\n";
  list += "  \"*.last.example/*\",\n];\n";
  return {"shexp_list_10000", list + R"(
function FindProxyForURL(url, host) {
  for (var i = 0; i < patterns.length; i++)
    if (shExpMatch(url, patterns[i])) return "PROXY shexp.example:3128";
  return "DIRECT";
}
)",
          "www.last.example", "PROXY shexp.example:3128"};
}

// isInNet on 400 networks written out one by one; only the last holds the host.
inline HeavyScript in_net_script() {
  std::string script = "function FindProxyForURL(url, host) {\n  var ip = dnsResolve(host);\n";
  for (int i = 0; i < 399; ++i)
    script += "  if (isInNet(ip, \"10." + std::to_string(i % 256) + "." +
              std::to_string(i / 256 * 16) + ".0\", \"255.255.240.0\")) return \"PROXY n" +
              std::to_string(i) + ".example:1\";\n";
  script +=
      "  if (isInNet(ip, \"203.0.113.0\", \"255.255.255.0\")) return \"PROXY innet.example:1\";\n"
      "  return \"DIRECT\";\n}\n";
  return {"is_in_net_400", script, "203.0.113.7", "PROXY innet.example:1"};
}

inline std::vector<HeavyScript> heavy_scripts() {
  return {radix_tree_script(),
          range_table_script(),
          shexp_list_script(),
          in_net_script(),
          {"rules_600k", rule_list_script(), "www.last-rule.example", "PROXY last.example:1"}};
}
