// Both conversions on proxy-list-sized and on 64 KiB texts, by ours and by glibc's iconv.
// Ours returns a new string, so each call allocates its result (beyond the short-string
// buffer) and copies it out of the scratch area. iconv gets the fairest setting we can
// give it: the descriptor opened once outside the loop and output into a buffer allocated
// once, so its timing holds the conversion and nothing else.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/utf_convert.h"

namespace {

std::string repeat_to(const std::string& unit, std::size_t size) {
  std::string text;
  while (text.size() + unit.size() <= size)
    text += unit;
  return text;
}

struct TextCase {
  std::string name;
  std::string utf8;
};

std::vector<TextCase> text_cases() {
  const std::string ascii_list =
      "proxy1.corp.example:8080; proxy2.corp.example:8080; 10.20.30.40:3128; "
      "https://user:pass@secure.corp.example:8443; socks://socks.corp.example:1080; "
      "fallback.example.com:80";
  const std::string mixed_list =
      "prøxy.bücher.example:8080; прокси.пример.рф:3128; 代理.例子.中国:8080; "
      "münchen.example:80";
  const std::string mixed_unit = mixed_list + "; \xF0\x9F\x98\x80.example:1; ";
  return {
      {"entry_ascii_30", "http://proxy-7.corp.example:80"},
      {"list_ascii_" + std::to_string(ascii_list.size()), ascii_list},
      {"list_mixed_" + std::to_string(mixed_list.size()), mixed_list},
      {"ascii_64k", repeat_to(ascii_list + "; ", 64 * 1024)},
      {"mixed_64k", repeat_to(mixed_unit, 64 * 1024)},
  };
}

// One direction of iconv with its descriptor and output buffer set up once.
class IconvPath {
 public:
  IconvPath(const char* to, const char* from, std::size_t out_bytes)
      : cd_(iconv_open(to, from)), out_(out_bytes) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::perror("micro_bench: iconv_open");
      std::exit(1);
    }
  }
  ~IconvPath() { iconv_close(cd_); }
  IconvPath(const IconvPath&) = delete;
  IconvPath& operator=(const IconvPath&) = delete;

  // Returns the bytes written, or -1 when iconv stops early.
  long convert(const void* in, std::size_t in_bytes) {
    char* in_ptr = static_cast<char*>(const_cast<void*>(in));
    char* out_ptr = out_.data();
    std::size_t out_left = out_.size();
    if (iconv(cd_, &in_ptr, &in_bytes, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
      return -1;
    }
    return static_cast<long>(out_.size() - out_left);
  }
  const char* output() const { return out_.data(); }

 private:
  iconv_t cd_;
  std::vector<char> out_;
};

// A UTF-16 unit takes at most 3 bytes of UTF-8; a UTF-8 byte yields at most one unit.
void to_wide_ours(benchmark::State& state, const std::string& utf8) {
  for (auto _ : state) {
    std::u16string wide = utf8_to_wide(utf8);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void to_wide_iconv(benchmark::State& state, const std::string& utf8) {
  IconvPath path("UTF-16LE", "UTF-8", 2 * utf8.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(path.convert(utf8.data(), utf8.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void to_utf8_ours(benchmark::State& state, const std::u16string& wide) {
  for (auto _ : state) {
    std::string narrow = wide_to_utf8(wide);
    benchmark::DoNotOptimize(narrow.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * wide.size()));
}

void to_utf8_iconv(benchmark::State& state, const std::u16string& wide) {
  IconvPath path("UTF-8", "UTF-16LE", 3 * wide.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(path.convert(wide.data(), 2 * wide.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * wide.size()));
}

// Both sides must produce the same bytes before their timings mean anything.
bool same_output(const TextCase& c) {
  const std::u16string wide = utf8_to_wide(c.utf8);
  IconvPath to_wide("UTF-16LE", "UTF-8", 2 * c.utf8.size());
  const long wide_bytes = to_wide.convert(c.utf8.data(), c.utf8.size());
  IconvPath to_utf8("UTF-8", "UTF-16LE", 3 * wide.size());
  const long narrow_bytes = to_utf8.convert(wide.data(), 2 * wide.size());
  const bool same =
      wide_bytes == static_cast<long>(2 * wide.size()) &&
      std::char_traits<char>::compare(to_wide.output(), reinterpret_cast<const char*>(wide.data()),
                                      2 * wide.size()) == 0 &&
      wide_to_utf8(wide) == c.utf8 && narrow_bytes == static_cast<long>(c.utf8.size()) &&
      std::char_traits<char>::compare(to_utf8.output(), c.utf8.data(), c.utf8.size()) == 0;
  if (!same)
    std::fprintf(stderr, "micro_bench: %s: ours and iconv differ\n", c.name.c_str());
  return same;
}

const bool REGISTERED = [] {
  for (const TextCase& c : text_cases()) {
    if (!same_output(c))
      std::exit(1);
    const std::u16string wide = utf8_to_wide(c.utf8);
    benchmark::RegisterBenchmark(("to_wide/ours/" + c.name).c_str(), to_wide_ours, c.utf8);
    benchmark::RegisterBenchmark(("to_wide/iconv/" + c.name).c_str(), to_wide_iconv, c.utf8);
    benchmark::RegisterBenchmark(("to_utf8/ours/" + c.name).c_str(), to_utf8_ours, wide);
    benchmark::RegisterBenchmark(("to_utf8/iconv/" + c.name).c_str(), to_utf8_iconv, wide);
  }
  return true;
}();

}  // namespace
