// What identifies this machine's build of the JavaScript engine: the GNU build ID of the
// library, so that code the engine compiled is only ever taken back by the same build.
#pragma once

#include <string>

// "proxyscout-<hex>"; empty when the library carries no build ID.
std::string engine_build_id();
