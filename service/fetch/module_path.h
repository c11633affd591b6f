// Where the service finds pac_fetch.so: beside the module this code is linked into.
#pragma once

#include <string>

// The full path, so no library search path can put another file in its place; empty
// when the running module's own file is unknown.
std::string fetch_module_path();
