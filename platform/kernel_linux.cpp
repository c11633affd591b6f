// The kernel operations on Linux. A DLL name maps to a module in ../lib/proxyscout/ beside
// the running executable, loaded by that full path only: never from the current
// directory or a search path, so nothing planted elsewhere can stand in for it.
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel.h"

namespace {

// "winhttp.dll" -> "winhttp.so"; empty for a name that is not a plain file name.
std::string module_file_name(const char* dll_name) {
  std::string name;
  for (const char* p = dll_name; *p; ++p) {
    if (*p == '/' || *p == '\\')
      return {};
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  if (name.empty() || name == "." || name == "..")
    return {};
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
    name.erase(name.size() - 4);
  return name + ".so";
}

std::string module_directory() {
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0)
    return {};
  exe[length] = '\0';
  char* slash = std::strrchr(exe, '/');
  if (!slash)
    return {};
  *slash = '\0';
  return std::string(exe) + "/../lib/proxyscout/";
}

ModuleHandle load_library(const char* name) {
  const std::string file = module_file_name(name);
  const std::string dir = module_directory();
  if (file.empty() || dir.empty())
    return nullptr;
  return dlopen((dir + file).c_str(), RTLD_NOW | RTLD_LOCAL);
}

ProcAddress get_proc_address(ModuleHandle module, const char* name) {
  return reinterpret_cast<ProcAddress>(dlsym(module, name));
}

int free_library(ModuleHandle module) {
  return dlclose(module) == 0;
}

// Modules hand over strings allocated with malloc.
void* global_free(void* memory) {
  std::free(memory);
  return nullptr;
}

constexpr KernelApi LINUX_KERNEL = {load_library, get_proc_address, free_library, global_free};

}  // namespace

const KernelApi& platform_kernel() {
  return LINUX_KERNEL;
}
