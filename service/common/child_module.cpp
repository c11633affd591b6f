#include "service/common/child_module.h"

#include <dlfcn.h>

#include <filesystem>

Result<void*> load_child_module(const std::optional<std::string>& path) {
  if (!path)
    return Failure{"its path is unknown"};
  // dlopen would search the library path for a bare name, and hand back the program
  // itself for an empty one.
  if (!std::filesystem::path(*path).is_absolute())
    return Failure{"not a full path"};
  void* module = dlopen(path->c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    return Failure{why ? why : "not loaded"};
  }
  return module;
}

void* child_module_symbol(void* module, const char* name) {
  return module ? dlsym(module, name) : nullptr;
}

ChildConfinement module_child_confinement(const ChildProfile& profile,
                                          const std::optional<std::string>& path,
                                          const Trace& trace) {
  // A path that load_child_module refuses opens no directory either: "" would be the
  // current one.
  if (!path || !std::filesystem::path(*path).is_absolute())
    return {profile, {}, trace};
  return {profile, {std::filesystem::path(*path).parent_path().string()}, trace};
}
