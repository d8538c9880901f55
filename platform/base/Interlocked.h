// Atomic operations on 32-bit LONG counters and flags, each a full barrier.
#pragma once

#include "platform/base/WinTypes.h"

// These return the new value.
inline LONG InterlockedIncrement(LONG volatile* target)
{
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* target)
{
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
// These return the value before the call.
inline LONG InterlockedExchange(LONG volatile* target, LONG value)
{
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value)
{
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
// Stores `exchange` only when the target holds `comparand`.
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand)
{
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
