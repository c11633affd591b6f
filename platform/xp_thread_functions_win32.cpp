// Windows XP SP3's kernel32 lacks five functions that the thread code of GCC 14's win32
// run time imports (condition variables for static-local guards, GetThreadId), though the
// program never starts a thread: linked into the program itself, these take the import
// slots the run time calls through, so the program imports none of them. Each keeps its
// function's promise, for one thread or many.
#include <windows.h>

namespace {

// No list of waiters: a waiter wakes on its own and checks its condition again, as it must
// after any wake-up, so waking has nothing to do.
void WINAPI initialize_condition(void** condition) {
  *condition = nullptr;
}

void WINAPI wake_waiters(void**) {}

BOOL WINAPI wait_on_condition(void**, CRITICAL_SECTION* lock, DWORD ms) {
  if (ms == 0) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  LeaveCriticalSection(lock);
  Sleep(1);
  EnterCriticalSection(lock);
  return TRUE;
}

// NtQueryInformationThread's basic information, as ntdll has given it since Windows NT.
struct ThreadBasicInformation {
  LONG exit_status;
  void* environment_block;
  HANDLE process_id;
  HANDLE thread_id;
  ULONG_PTR affinity_mask;
  LONG priority;
  LONG base_priority;
};
using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

DWORD WINAPI thread_id_of(HANDLE thread) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto query = ntdll ? reinterpret_cast<QueryThread>(reinterpret_cast<void (*)()>(
                                 GetProcAddress(ntdll, "NtQueryInformationThread")))
                           : nullptr;
  ThreadBasicInformation information{};
  if (!query || query(thread, 0, &information, sizeof information, nullptr) < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(information.thread_id));
}

}  // namespace

// The slots' names as the import library would define them (stdcall, bytes of arguments).
extern "C" {
__attribute__((used)) extern void* const initialize_condition_slot asm(
    "__imp__InitializeConditionVariable@4") = reinterpret_cast<void*>(initialize_condition);
__attribute__((used)) extern void* const wake_one_slot asm("__imp__WakeConditionVariable@4") =
    reinterpret_cast<void*>(wake_waiters);
__attribute__((used)) extern void* const wake_all_slot asm("__imp__WakeAllConditionVariable@4") =
    reinterpret_cast<void*>(wake_waiters);
__attribute__((used)) extern void* const wait_slot asm("__imp__SleepConditionVariableCS@12") =
    reinterpret_cast<void*>(wait_on_condition);
__attribute__((used)) extern void* const thread_id_slot asm("__imp__GetThreadId@4") =
    reinterpret_cast<void*>(thread_id_of);
}
