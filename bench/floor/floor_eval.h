// The floor's evaluation: FindProxyForURL of one script, once, with the service's engine.
// The engine's calls are all in floor_eval.cpp, so another engine is one file.
#pragma once

#include <optional>
#include <string>

std::optional<std::string> floor_evaluate(const std::string& script, const std::string& url,
                                          const std::string& host, const std::string& my_ip);
