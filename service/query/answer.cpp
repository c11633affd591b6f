#include "service/query/answer.h"

#include <array>
#include <optional>

#include "service/common/ascii.h"
#include "service/common/trace.h"

namespace {

enum class EntryType { HTTP, OTHER_PROXY, DIRECT, UNKNOWN };

struct Keyword {
  std::string_view name;
  EntryType type;
};

constexpr std::array<Keyword, 7> KEYWORDS = {{
    {"PROXY", EntryType::HTTP},
    {"HTTP", EntryType::HTTP},
    {"HTTPS", EntryType::OTHER_PROXY},
    {"SOCKS", EntryType::OTHER_PROXY},
    {"SOCKS4", EntryType::OTHER_PROXY},
    {"SOCKS5", EntryType::OTHER_PROXY},
    {"DIRECT", EntryType::DIRECT},
}};

EntryType type_of(std::string_view word) {
  for (const Keyword& keyword : KEYWORDS) {
    if (ascii_equal_ignoring_case(word, keyword.name))
      return keyword.type;
  }
  return EntryType::UNKNOWN;
}

struct Entry {
  EntryType type;
  std::string_view keyword;
  std::string_view address;

  std::string shown() const {
    return trace_shown(address.empty() ? keyword
                                       : std::string(keyword) + " " + std::string(address));
  }
};

// Why a browser would not use a proxy address: browsers parse host[:port] and skip an entry
// they cannot; WinHTTP hands the text on unread.
std::optional<std::string_view> browser_refusal(std::string_view address) {
  if (address.find('@') != std::string_view::npos)
    return "it holds a user name";
  std::string_view port;
  if (address.front() == '[') {
    const std::size_t close = address.find(']');
    if (close == std::string_view::npos || close == 1)
      return "its host is not an address";
    std::string_view rest = address.substr(close + 1);
    if (!rest.empty() && rest.front() != ':')
      return "its host is not an address";
    port = rest.empty() ? rest : rest.substr(1);
  } else {
    const std::size_t colon = address.rfind(':');
    if (colon == 0)
      return "it has no host";
    if (colon != std::string_view::npos) {
      if (address.substr(0, colon).find(':') != std::string_view::npos)
        return "its host is not an address";
      port = address.substr(colon + 1);
    }
  }
  if (port.empty())
    return std::nullopt;
  unsigned long value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9')
      return "its port is not a number";
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535)
      return "its port is out of range";
  }
  return std::nullopt;
}

// The entry a browser uses first: the first DIRECT or proxy it can read; a list of none is
// DIRECT to a browser.
const Entry* browser_first(const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (e.type == EntryType::DIRECT)
      return &e;
    if ((e.type == EntryType::HTTP || e.type == EntryType::OTHER_PROXY) && !e.address.empty() &&
        !browser_refusal(e.address))
      return &e;
  }
  return nullptr;
}

std::vector<Entry> entries_of(std::string_view answer) {
  std::vector<Entry> entries;
  while (!answer.empty()) {
    const std::size_t semicolon = answer.find(';');
    std::string_view text = answer.substr(0, semicolon);
    answer.remove_prefix(semicolon == std::string_view::npos ? answer.size() : semicolon + 1);
    const std::string_view keyword = next_word(text);
    if (keyword.empty())
      continue;
    entries.push_back({type_of(keyword), keyword, next_word(text)});
  }
  return entries;
}

}  // namespace

PacAnswerReading read_pac_answer(std::string_view answer) {
  const std::vector<Entry> entries = entries_of(answer);
  PacAnswerReading reading;
  const Entry* handed_first = nullptr;
  std::vector<std::string> browser_skips;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.type == EntryType::DIRECT) {
      if (i + 1 < entries.size())
        reading.notes.push_back("entries after DIRECT not handed on");
      break;
    }
    if (e.type == EntryType::UNKNOWN) {
      reading.notes.push_back(e.shown() + " left out: not a proxy type");
    } else if (e.address.empty()) {
      reading.notes.push_back(e.shown() + " left out: no address");
    } else if (e.type == EntryType::OTHER_PROXY) {
      reading.notes.push_back(e.shown() + " left out: WinHTTP hands on HTTP proxies only");
    } else {
      if (!reading.list.empty())
        reading.list += ';';
      reading.list += e.address;
      if (!handed_first)
        handed_first = &e;
      if (const auto why = browser_refusal(e.address))
        browser_skips.push_back("a browser would skip " + e.shown() + ": " + std::string(*why));
    }
  }
  reading.notes.insert(reading.notes.end(), browser_skips.begin(), browser_skips.end());

  const Entry* browser = browser_first(entries);
  const bool browser_direct = !browser || browser->type == EntryType::DIRECT;
  if (browser_direct && handed_first)
    reading.notes.push_back("a browser would go DIRECT");
  else if (!browser_direct && browser != handed_first)
    reading.notes.push_back("a browser would use " + browser->shown() + " first");
  return reading;
}
