// The kernel operations on Windows. The service library is loaded from the system
// directory only, so a DLL planted beside the program or in the current directory is
// never the one that runs.
#include <windows.h>

#include <string>

#include "platform/kernel.h"

namespace {

ModuleHandle load_library(const char* name) {
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Systems without the search flags: build the full path instead. The altered search
    // path takes the library's own dependencies from the system directory too, not from
    // the program's directory.
    char system_dir[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system_dir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
      return nullptr;
    const std::string path = std::string(system_dir, length) + "\\" + name;
    module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  return reinterpret_cast<ModuleHandle>(module);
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
