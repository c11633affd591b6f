// Libraries taken from the system directory only, on every Windows from XP SP3 on, over
// the loader operations that decide where a library comes from. The real operations are
// kernel32's; tests hand in loaders of older systems.
#pragma once

#include <windows.h>

struct LoaderApi {
  // kernel32's export of that name, or null where this system has none.
  FARPROC (*kernel_function)(const char* name);
  HMODULE(WINAPI* LoadLibraryExW)(LPCWSTR name, HANDLE file, DWORD flags);
  UINT(WINAPI* GetSystemDirectoryW)(LPWSTR buffer, UINT size);
  BOOL(WINAPI* SetDllDirectoryW)(LPCWSTR path);
};

const LoaderApi& platform_loader();

// The library of that (ASCII) name from the system directory, or null.
HMODULE load_system_library(const LoaderApi& loader, const char* name);

// Later searches of the process: the system directory only where the system knows the
// search flags, else without the current directory (the program's own folder stays).
void restrict_library_search(const LoaderApi& loader);
