#include "service/common/bounded_file.h"

#include <algorithm>
#include <fstream>

std::optional<std::string> read_bounded_file(const std::filesystem::path& path,
                                             std::size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string text;
  char chunk[4096];
  while (in && text.size() < max_bytes) {
    const std::size_t want = std::min(sizeof chunk, max_bytes - text.size());
    in.read(chunk, static_cast<std::streamsize>(want));
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}
