// One pass through the bare-name kernel table: shows that a planted library is within
// reach of the standard search, so that the planting test proves something. With
// "restricted", the program's start-up restriction of the search comes first.
// Usage: bare_name_pass.exe [restricted]
#include <cstring>

#include "platform/library_search.h"
#include "proxy/discovery.h"
#include "tests/win32/bare_name_kernel.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "restricted") == 0)
    restrict_library_search();
  run_discovery_pass(bare_name_kernel(), stdout);
}
