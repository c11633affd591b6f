// What identifies this machine's build of the JavaScript engine: the GNU build ID of the
// library, so that code the engine compiled is only ever taken back by the same build.
#pragma once

#include <optional>
#include <string>

// "proxyscout-<hex>"; none when the library carries no build ID.
std::optional<std::string> engine_build_id();
