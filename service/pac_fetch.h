// Download of a PAC script.
#pragma once

#include <chrono>
#include <optional>
#include <string>

// The body of a 200 answer to url: http or https only, redirects too (at most
// FETCH_MAX_REDIRECTS), never through a proxy, at most PAC_SCRIPT_MAX_BYTES. It runs in
// a child process killed at the deadline, so no lookup stuck on a silent DNS server
// outlives the call. The child resolves the host before anything else and loads
// fetch_module (pac_fetch.so, the part that links libcurl) only for a name that
// resolves. nullopt on any failure.
std::optional<std::string> fetch_pac_script(const std::string& fetch_module, const std::string& url,
                                            const std::string& user_agent,
                                            std::chrono::steady_clock::time_point deadline);
