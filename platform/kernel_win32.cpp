// The kernel operations on Windows. The service library is loaded from the system
// directory only, so a DLL planted beside the program or in the current directory is
// never the one that runs.
#include <windows.h>

#include "platform/kernel.h"
#include "platform/system_loader_win32.h"

namespace {

ModuleHandle load_library(const char* name) {
  return reinterpret_cast<ModuleHandle>(load_system_library(platform_loader(), name));
}

ProcAddress get_proc_address(ModuleHandle module, const char* name) {
  return reinterpret_cast<ProcAddress>(GetProcAddress(static_cast<HMODULE>(module), name));
}

int free_library(ModuleHandle module) {
  return FreeLibrary(static_cast<HMODULE>(module));
}

void* global_free(void* memory) {
  return GlobalFree(static_cast<HGLOBAL>(memory));
}

constexpr KernelApi WIN32_KERNEL = {load_library, get_proc_address, free_library, global_free};

}  // namespace

const KernelApi& platform_kernel() {
  return WIN32_KERNEL;
}
