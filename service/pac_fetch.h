// Download of a PAC script.
#pragma once

#include <chrono>
#include <optional>
#include <string>

// The body of a 200 answer to url: http or https only, redirects too (at most
// FETCH_MAX_REDIRECTS), never through a proxy, at most PAC_SCRIPT_MAX_BYTES. libcurl
// runs in a child process killed at the deadline, so no resolver thread stuck on a
// silent DNS server outlives the call. nullopt on any failure.
std::optional<std::string> fetch_pac_script(const std::string& url, const std::string& user_agent,
                                            std::chrono::steady_clock::time_point deadline);
