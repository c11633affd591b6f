// The entry-point types against the platform's own WinHTTP. On 32-bit Windows the service
// pops its own arguments (__stdcall); a type that says otherwise makes every call move the
// stack pointer by the size of the arguments, which this test sees at the first call.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/kernel.h"
#include "platform/winhttp.h"

namespace {

// Kept outside the stack, so they stay reachable whatever a call did to the stack pointer.
std::uintptr_t stack_before;
std::intptr_t stack_moved;

// Notes where the stack pointer is before a call.
#define NOTE_STACK() asm volatile("movl %%esp, %0" : "=m"(stack_before)::"memory")

// Records how far the call moved it and puts it back, so the frame can go on and report.
#define RECORD_AND_RESTORE_STACK(scratch) \
  asm volatile(                           \
      "movl %%esp, %0\n\t"                \
      "subl %2, %0\n\t"                   \
      "movl %0, %1\n\t"                   \
      "movl %2, %%esp"                    \
      : "=&r"(scratch), "=m"(stack_moved) \
      : "m"(stack_before)                 \
      : "memory")

struct SessionCalls {
  WinHttpOpenFn WinHttpOpen;
  WinHttpCloseHandleFn WinHttpCloseHandle;
};

struct Drift {
  int calls = 0;
  std::intptr_t bytes = 0;
};

__attribute__((noinline)) Drift call_repeatedly(const SessionCalls& api, int times) {
  Drift drift;
  std::uintptr_t scratch;
  for (; drift.calls < times; ++drift.calls) {
    NOTE_STACK();
    HINTERNET session = api.WinHttpOpen(u"KAVRIN client", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    RECORD_AND_RESTORE_STACK(scratch);
    if (stack_moved != 0 || session == nullptr)
      break;
    NOTE_STACK();
    api.WinHttpCloseHandle(session);
    RECORD_AND_RESTORE_STACK(scratch);
    if (stack_moved != 0)
      break;
  }
  drift.bytes = stack_moved;
  return drift;
}

TEST(StdcallEntryPoints, ManyCallsLeaveTheStackWhereItWas) {
  const KernelApi& kernel = platform_kernel();
  ModuleHandle library = kernel.LoadLibraryA("winhttp.dll");
  ASSERT_NE(library, nullptr);
  SessionCalls api;
  api.WinHttpOpen = reinterpret_cast<WinHttpOpenFn>(kernel.GetProcAddress(library, "WinHttpOpen"));
  api.WinHttpCloseHandle =
      reinterpret_cast<WinHttpCloseHandleFn>(kernel.GetProcAddress(library, "WinHttpCloseHandle"));
  ASSERT_NE(api.WinHttpOpen, nullptr);
  ASSERT_NE(api.WinHttpCloseHandle, nullptr);

  constexpr int TIMES = 2000;
  const Drift drift = call_repeatedly(api, TIMES);
  EXPECT_EQ(drift.bytes, 0) << "stack pointer moved after call " << drift.calls;
  EXPECT_EQ(drift.calls, TIMES) << "stopped early: a moved stack or no session";
  kernel.FreeLibrary(library);
}

}  // namespace
