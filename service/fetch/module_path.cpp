#include "service/fetch/module_path.h"

#include <dlfcn.h>

#include "service/fetch/module.h"

std::string fetch_module_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&fetch_module_path), &info) == 0 || !info.dli_fname)
    return {};
  const std::string self(info.dli_fname);
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos)
    return {};
  return self.substr(0, slash + 1) + PAC_FETCH_MODULE_NAME;
}
