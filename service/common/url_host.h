// The host part of an absolute URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "http://user@[::1]:8080/x" -> "::1", "https://Example.com/" -> "Example.com"; none when
// the text is no scheme://host URL or its host is empty.
std::optional<std::string> url_host(std::string_view url);
