// The PAC library's native functions, handed to it among its hooks (see pac_library.js).
#pragma once

#include <js/TypeDecls.h>

// hooks.shellExpressionMatches(text, pattern) and hooks.parseIPv4(text).
bool define_pac_natives(JSContext* cx, JS::HandleObject hooks);
