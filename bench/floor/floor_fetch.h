// The floor's network steps after DHCP: one name lookup and one plain HTTP GET.
#pragma once

#include <optional>
#include <string>

// The addresses of an absolute name, in CURLOPT_RESOLVE's form ("a,b"); empty when none.
std::string floor_lookup(const std::string& host);

// The host of an http URL; empty for anything else.
std::string floor_url_host(const std::string& url);

// The body of a 200 answer to a GET of url, its host pinned to addresses.
std::optional<std::string> floor_get(const std::string& url, const std::string& host,
                                     const std::string& addresses);
