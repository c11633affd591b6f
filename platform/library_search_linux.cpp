// On Linux the service modules are loaded by full path, and the dynamic loader never
// searches the current directory: there is nothing to narrow.
#include "platform/library_search.h"

void restrict_library_search() {}
