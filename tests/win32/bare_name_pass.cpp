// One pass through the bare-name kernel table: shows that a planted library is within
// reach of the standard search, so that the planting test proves something.
#include "proxy/discovery.h"
#include "tests/win32/bare_name_kernel.h"

int main() {
  run_discovery_pass(bare_name_kernel(), stdout);
}
