#include "service/common/module_path.h"

#include <dlfcn.h>

std::optional<std::string> sibling_module_path(const std::string& name) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&sibling_module_path), &info) == 0 || !info.dli_fname)
    return std::nullopt;
  const std::string self(info.dli_fname);
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos)
    return std::nullopt;
  return self.substr(0, slash + 1) + name;
}
