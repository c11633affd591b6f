#include "tests/win32/old_loader.h"

#include <cstring>

namespace {

// LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR up to LOAD_LIBRARY_SEARCH_DEFAULT_DIRS.
constexpr DWORD SEARCH_FLAGS = 0x1F00;

FARPROC kernel_function_before_search_flags(const char* name) {
  if (std::strcmp(name, "AddDllDirectory") == 0 ||
      std::strcmp(name, "SetDefaultDllDirectories") == 0)
    return nullptr;
  return platform_loader().kernel_function(name);
}

HMODULE WINAPI load_rejecting_search_flags(LPCWSTR name, HANDLE file, DWORD flags) {
  if (flags & SEARCH_FLAGS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadLibraryExW(name, file, flags);
}

HMODULE WINAPI load_ignoring_search_flags(LPCWSTR name, HANDLE file, DWORD flags) {
  return LoadLibraryExW(name, file, flags & ~SEARCH_FLAGS);
}

}  // namespace

const LoaderApi& loader_rejecting_search_flags() {
  static const LoaderApi loader = {kernel_function_before_search_flags, load_rejecting_search_flags,
                                   GetSystemDirectoryW, SetDllDirectoryW};
  return loader;
}

const LoaderApi& loader_ignoring_search_flags() {
  static const LoaderApi loader = {kernel_function_before_search_flags, load_ignoring_search_flags,
                                   GetSystemDirectoryW, SetDllDirectoryW};
  return loader;
}
