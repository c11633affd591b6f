// Writing and reading a whole buffer, across short transfers and interruptions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "service/common/clock.h"

// Each waits until the deadline, or without one for as long as it takes. A peer that is
// gone makes a write fail, never raises SIGPIPE (a dead child must not end the host).
bool write_whole(int fd, const char* data, std::size_t size, const Deadline* deadline);
// Exactly size bytes; none when the peer ended, failed or the deadline came first.
std::optional<std::string> read_whole(int fd, std::size_t size, const Deadline* deadline);
