// The program's start and one pass as on a Windows without the search flags, its loader
// rejecting them ("rejects") or ignoring them ("ignores").
// Usage: old_loader_pass.exe rejects|ignores
#include <cstdio>
#include <cstring>

#include "platform/kernel.h"
#include "platform/system_loader_win32.h"
#include "proxy/discovery.h"
#include "tests/win32/old_loader.h"

namespace {

const LoaderApi* old_loader;

ModuleHandle load_with_old_loader(const char* name) {
  return reinterpret_cast<ModuleHandle>(load_system_library(*old_loader, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "rejects") == 0) {
    old_loader = &loader_rejecting_search_flags();
  } else if (argc == 2 && std::strcmp(argv[1], "ignores") == 0) {
    old_loader = &loader_ignoring_search_flags();
  } else {
    std::fprintf(stderr, "usage: old_loader_pass.exe rejects|ignores\n");
    return 2;
  }
  restrict_library_search(*old_loader);
  const KernelApi kernel = {load_with_old_loader, platform_kernel().GetProcAddress,
                            platform_kernel().FreeLibrary, platform_kernel().GlobalFree};
  run_discovery_pass(kernel, stdout);
}
