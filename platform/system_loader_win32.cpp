// The search flags (LOAD_LIBRARY_SEARCH_*) exist from Windows 8 on, and on Vista and 7 with
// KB2533623; that update also brings AddDllDirectory, so its presence says whether they
// are known. An error code cannot tell: Vista and 7 reject an unknown flag, while XP is
// reported to ignore it and search the program's folder first.
#include "platform/system_loader_win32.h"

#include <string>

#include "platform/library_search.h"

namespace {

FARPROC kernel32_function(const char* name) {
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  return kernel32 == nullptr ? nullptr : GetProcAddress(kernel32, name);
}

constexpr LoaderApi KERNEL32_LOADER = {kernel32_function, LoadLibraryExW, GetSystemDirectoryW,
                                       SetDllDirectoryW};

bool search_flags_known(const LoaderApi& loader) {
  return loader.kernel_function("AddDllDirectory") != nullptr;
}

}  // namespace

const LoaderApi& platform_loader() {
  return KERNEL32_LOADER;
}

HMODULE load_system_library(const LoaderApi& loader, const char* name) {
  std::wstring wide_name;
  for (const char* c = name; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) >= 0x80)
      return nullptr;
    wide_name += static_cast<wchar_t>(*c);
  }
  if (search_flags_known(loader))
    return loader.LoadLibraryExW(wide_name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The altered search path takes the library's own imports from the system directory
  // too, not from the program's folder.
  wchar_t system_dir[MAX_PATH];
  const UINT length = loader.GetSystemDirectoryW(system_dir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return nullptr;
  const std::wstring path = std::wstring(system_dir, length) + L"\\" + wide_name;
  return loader.LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void restrict_library_search(const LoaderApi& loader) {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD flags);
  // Through void (*)(), the one function type a cast to another does not warn about.
  const auto set_default_dll_directories = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void (*)()>(loader.kernel_function("SetDefaultDllDirectories")));
  if (set_default_dll_directories != nullptr &&
      set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32))
    return;
  loader.SetDllDirectoryW(L"");
}

void restrict_library_search() {
  restrict_library_search(platform_loader());
}
