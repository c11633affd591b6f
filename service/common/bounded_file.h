// Reading the small system files the service consults (hosts, resolv.conf, leases, routes).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// The first max_bytes of the file, or all of it; none when it cannot be opened. The bound
// keeps a huge or endless file (a device, a planted lease) from exhausting memory.
std::optional<std::string> read_bounded_file(const std::filesystem::path& path,
                                             std::size_t max_bytes);

constexpr std::size_t SYSTEM_FILE_MAX_BYTES = 1 << 20;
