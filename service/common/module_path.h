// Where the service finds its own modules (pac_fetch.so, pac_eval.so): beside the module
// this code is linked into.
#pragma once

#include <optional>
#include <string>

// The full path of name there, so no library search path can put another file in its
// place; none when the running module's own file is unknown.
std::optional<std::string> sibling_module_path(const std::string& name);
