// The shipped program's own condition variables and GetThreadId, linked in here as they
// are there (platform/xp_thread_functions_win32.cpp), so these calls reach them.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

struct Waiting {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE changed;
  bool ready = false;
};

DWORD WINAPI make_ready(void* argument) {
  auto* waiting = static_cast<Waiting*>(argument);
  Sleep(20);
  EnterCriticalSection(&waiting->lock);
  waiting->ready = true;
  LeaveCriticalSection(&waiting->lock);
  WakeAllConditionVariable(&waiting->changed);
  return 0;
}

DWORD WINAPI try_lock(void* argument) {
  auto* lock = static_cast<CRITICAL_SECTION*>(argument);
  if (!TryEnterCriticalSection(lock))
    return 0;
  LeaveCriticalSection(lock);
  return 1;
}

// Whether another thread could take the lock just now.
bool free_for_others(CRITICAL_SECTION& lock) {
  const HANDLE thread = CreateThread(nullptr, 0, try_lock, &lock, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  DWORD taken = 0;
  GetExitCodeThread(thread, &taken);
  CloseHandle(thread);
  return taken == 1;
}

TEST(XpConditionVariable, AWaiterSeesTheChangeAndHoldsTheLockAgain) {
  Waiting waiting;
  InitializeCriticalSection(&waiting.lock);
  InitializeConditionVariable(&waiting.changed);
  EnterCriticalSection(&waiting.lock);
  const HANDLE thread = CreateThread(nullptr, 0, make_ready, &waiting, 0, nullptr);
  const DWORD start = GetTickCount();
  while (!waiting.ready && GetTickCount() - start < 5000)
    SleepConditionVariableCS(&waiting.changed, &waiting.lock, 1000);
  EXPECT_TRUE(waiting.ready);
  EXPECT_FALSE(free_for_others(waiting.lock));
  LeaveCriticalSection(&waiting.lock);
  EXPECT_TRUE(free_for_others(waiting.lock));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  DeleteCriticalSection(&waiting.lock);
}

TEST(XpConditionVariable, AWaitOfNoTimeTimesOut) {
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  CONDITION_VARIABLE changed;
  InitializeConditionVariable(&changed);
  EnterCriticalSection(&lock);
  SetLastError(0);
  EXPECT_FALSE(SleepConditionVariableCS(&changed, &lock, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  LeaveCriticalSection(&lock);
  DeleteCriticalSection(&lock);
}

DWORD WINAPI wait_for_event(void* event) {
  WaitForSingleObject(static_cast<HANDLE>(event), 5000);
  return 0;
}

TEST(XpGetThreadId, GivesTheIdOfAThreadByAnyHandle) {
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  const HANDLE thread = CreateThread(nullptr, 0, wait_for_event, event, 0, &id);
  EXPECT_EQ(GetThreadId(thread), id);
  SetEvent(event);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(event);
  SetLastError(0);
  EXPECT_EQ(GetThreadId(nullptr), 0u);
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace
