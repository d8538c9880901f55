// Critical sections: recursive locks that the owning thread may enter again,
// leaving as often as it entered. They are not handles and cannot be waited
// for.
#pragma once

#include "platform/base/WinTypes.h"

#include <mutex>

struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// The lock is ready from construction and released with the object, so
// initialising and deleting have nothing left to do; they stay for the
// callers that pair them.
inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION* section)
{
  section->mutex.lock();
}
// Enters without waiting: true when the section was free or already the
// caller's (then it must be left as often as it was entered), false while
// another thread holds it.
inline BOOL TryEnterCriticalSection(CRITICAL_SECTION* section)
{
  return section->mutex.try_lock() ? TRUE : FALSE;
}
inline void LeaveCriticalSection(CRITICAL_SECTION* section)
{
  section->mutex.unlock();
}
