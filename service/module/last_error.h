// The service's per-thread last error, with the platform's numbers.
#pragma once

#include "service/query/error_codes.h"

void set_last_error(DWORD error);
DWORD last_error();
