// The four kernel operations that bind a service library at run time. A pass reaches the
// platform only through this table, so tests can hand it a scripted fake.
#pragma once

using ModuleHandle = void*;
using ProcAddress = void (*)();

struct KernelApi {
  ModuleHandle (*LoadLibraryA)(const char* name);
  ProcAddress (*GetProcAddress)(ModuleHandle module, const char* name);
  int (*FreeLibrary)(ModuleHandle module);
  void* (*GlobalFree)(void* memory);
};

// The real operations of this target.
const KernelApi& platform_kernel();
