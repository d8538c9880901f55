// The clock behind time-outs, Sleep, timers and GetTickCount: the monotonic
// clock, or a test clock that moves only when a test advances it, so tests of
// time-outs and timers need no real waiting and cannot be flaky.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>

// Milliseconds on the clock in use; never goes backwards.
std::uint64_t ClockMilliseconds();
// Milliseconds on the monotonic clock, whether the test clock is on or not:
// for a slice of a loop that keeps its own time-out on ClockMilliseconds(),
// which must end in real time though the test clock stands.
std::uint64_t MonotonicMilliseconds();
// The low 32 bits of ClockMilliseconds(); wraps after 49.7 days as it does on
// Windows.
DWORD GetTickCount();

// Switches the test clock on or off. It starts from the reading of the clock
// it replaces, so time never jumps backwards.
void UseTestClock(bool on);
bool IsTestClockOn();
// Moves the test clock forward and lets every waiting thread see the new time.
void AdvanceTestClock(DWORD milliseconds);
// For tests: blocks until `count` threads are blocked on the clock (time-outs
// and timers), so that advancing it next is sure to reach them. False when
// that has not happened within `realMilliseconds` of real time.
bool WaitForClockWaiters(std::size_t count, DWORD realMilliseconds = 10000);

// A moment on the clock in use by which something is to be over, or none.
// Every bounded wait is given one, so that the waits of one road share a
// single bound instead of each adding its own.
class Deadline {
public:
  // No bound.
  static Deadline Never() { return Deadline(); }
  // `milliseconds` from now; INFINITE is no bound.
  static Deadline After(DWORD milliseconds);

  bool IsNever() const { return never_; }
  bool HasPassed() const { return !never_ && ClockMilliseconds() >= at_; }
  // What is left, for a wait function: INFINITE without a bound, 0 once
  // passed.
  DWORD Left() const;

private:
  Deadline() = default;
  bool never_ = true;
  std::uint64_t at_ = 0;
};
