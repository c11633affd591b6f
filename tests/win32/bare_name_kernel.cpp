// The kernel table with the loading fault that the real one mends: "winhttp.dll" by bare
// name, found through the standard search, the program's own directory first.
#include <windows.h>

#include "platform/kernel.h"
#include "tests/win32/bare_name_kernel.h"

namespace {

ModuleHandle load_by_bare_name(const char* name) {
  return reinterpret_cast<ModuleHandle>(LoadLibraryA(name));
}

}  // namespace

const KernelApi& bare_name_kernel() {
  static const KernelApi kernel = {load_by_bare_name, platform_kernel().GetProcAddress,
                                   platform_kernel().FreeLibrary, platform_kernel().GlobalFree};
  return kernel;
}
