// The process's own library search, narrowed once at start, before any library is loaded
// at run time: libraries that the service loads later on its own (WinHTTP's delay-loaded
// dependencies) are then not taken from a folder an attacker may write to.
#pragma once

void restrict_library_search();
