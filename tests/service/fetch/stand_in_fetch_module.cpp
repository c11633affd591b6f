// Stands in for pac_fetch.so: its "script" is what the loader child handed it, so a test
// sees whether it was loaded at all and which addresses the host was pinned to.
#include "service/fetch/module.h"

extern "C" __attribute__((visibility("default"))) bool proxyscout_fetch_init() {
  return true;
}

extern "C" __attribute__((visibility("default"))) bool proxyscout_fetch_pac(
    const PacFetchRequest* request, std::string* script) {
  std::string addresses;
  request->resolve(request->resolve_context, "LocalHost", &addresses);
  *script = std::string(request->url) + " " + addresses;
  return true;
}
