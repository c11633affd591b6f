// SHA-256 (FIPS 180-4), so the trace can name a script by its digest without the service's
// own process mapping a crypto library.
#pragma once

#include <string>
#include <string_view>

// The digest of bytes, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
