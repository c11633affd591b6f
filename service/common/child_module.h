// A module of the service's own (pac_fetch.so, pac_eval.so) that only a child loads, so
// that the tool's process never maps the libraries it links.
#pragma once

#include <optional>
#include <string>

#include "service/common/confine.h"
#include "service/common/result.h"

// The module's handle, or why there is none: its path unknown (none), not a full path, or
// dlerror's words. Lazy binding: a child calls few of the symbols of the module's libraries,
// and binding them all up front is most of the load's time.
Result<void*> load_child_module(const std::optional<std::string>& path);

// The confinement of a child that loads the module at path: it reads the module's
// directory and the system's libraries, nothing else of the tool's.
ChildConfinement module_child_confinement(const ChildProfile& profile,
                                          const std::optional<std::string>& path,
                                          const Trace& trace);

// dlsym's untyped address of name, null without a module or without the symbol.
void* child_module_symbol(void* module, const char* name);

// An entry point of a loaded module as the type the module declares; null when it has none.
template <typename Entry>
Entry child_module_entry(void* module, const char* name) {
  return reinterpret_cast<Entry>(child_module_symbol(module, name));
}
