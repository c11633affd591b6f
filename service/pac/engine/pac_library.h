// Our PAC library (pac_library.js), built into the service as text.
#pragma once

#include <string_view>

std::string_view pac_library_source();
