// Waiting for kernel objects: WaitForSingleObject, WaitForMultipleObjects and
// Sleep, and underneath them the one wait that everything else blocking in the
// platform layer goes through. The window layer adds its message queue as a
// further reason to wake (MsgWaitForMultipleObjects, GetMessage, a SendMessage
// waiting for its reply) through `kernel::WakeCondition`.
//
// Every time-out counts on the clock of Clock.h, so with the test clock
// switched on a wait ends only when a test advances the clock past it.
#pragma once

#include "platform/base/Handles.h"

#include <cstddef>
#include <cstdint>

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a handle that is not open.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// With waitAll, returns WAIT_OBJECT_0 once every object is signalled at the
// same moment, and only then takes them all (an auto-reset event is never
// reset by a wait-all that goes on waiting). Otherwise WAIT_OBJECT_0 + the
// lowest index of a signalled object, which alone is taken. A time-out of 0
// polls. WAIT_FAILED for 0 or more than MAXIMUM_WAIT_OBJECTS handles and for
// any handle that is not open.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);

namespace kernel {

constexpr std::uint64_t kNever = ~std::uint64_t{0};

// A reason to end a wait besides its objects. The wait registers on
// Waiters(), so whoever changes what IsReady looks at must call
// Waiters().WakeAll() with Lock() held. The condition counts as ready when
// IsReady() is true or the clock has reached ReadyAt().
class WakeCondition {
public:
  virtual ~WakeCondition() = default;
  virtual WaitList& Waiters() = 0;
  // With Lock() held.
  virtual bool IsReady() const = 0;
  // With Lock() held: the clock reading at which the condition turns ready by
  // itself, such as a timer falling due; kNever when nothing like that is due.
  virtual std::uint64_t ReadyAt() const { return kNever; }
};

// The wait behind every blocking call. `count` may be 0 (a pure time-out or a
// wait for the condition alone). Returns WAIT_OBJECT_0 + index as
// WaitForMultipleObjects does, WAIT_OBJECT_0 + count when the condition ended
// the wait, WAIT_TIMEOUT, or WAIT_FAILED for a handle that is not open. With
// waitAll the condition must be ready too and WAIT_OBJECT_0 is returned.
DWORD Wait(const HANDLE* handles, DWORD count, bool waitAll, DWORD milliseconds, WakeCondition* condition);

// The clock moved or changed: every blocked wait looks at it again.
void WakeAllWaiters();
// Blocks until at least `count` threads are blocked in waits that end at a
// clock time (time-outs and timers). False when that takes longer than
// `realMilliseconds` of real time.
bool WaitForClockWaiters(std::size_t count, DWORD realMilliseconds);

} // namespace kernel
