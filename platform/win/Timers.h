// Timers. A timer belongs to the thread that set it and runs on the clock of
// platform/base/Clock.h, so tests drive timers by advancing the test clock.
// WM_TIMER is never queued: a thread's retrieval makes one when a timer is due
// and nothing else is waiting, and the timer's next due time is counted from
// that moment, so a late thread gets one WM_TIMER, not a burst.
#pragma once

#include "platform/win/UserTypes.h"

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// With a window (of this thread only) the timer is known by the window and
// `id`; setting it again restarts it with the new interval, and the result is
// `id` (1 for an id of 0). Without a window a new thread timer is made, or the
// thread timer `id` is restarted, and its id is returned. Intervals are held
// between USER_TIMER_MINIMUM and USER_TIMER_MAXIMUM milliseconds. 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure);
// FALSE when this thread has no such timer.
BOOL KillTimer(HWND window, UINT_PTR id);
