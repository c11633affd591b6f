// Loaders of Windows before the search flags (XP; Vista and 7 without KB2533623), made
// over the real one: neither has AddDllDirectory or SetDefaultDllDirectories.
#pragma once

#include "platform/system_loader_win32.h"

// Refuses a search flag as an invalid parameter, as Vista and 7 do.
const LoaderApi& loader_rejecting_search_flags();
// Drops the search flags and searches as without them, as XP is reported to.
const LoaderApi& loader_ignoring_search_flags();
