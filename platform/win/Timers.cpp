/*
 * Keeps a thread's timers in its queue's list and makes a WM_TIMER message from a due one on
 * request. SetTimer adds or restarts an entry with an absolute due time, TakeDueTimer hands out
 * the most overdue one, and NextTimerDue tells when the next falls due. SetTimer and KillTimer
 * touch only the calling thread's queue.
 */
#include "platform/win/Timers.h"

#include "platform/base/Clock.h"
#include "platform/base/Threads.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowObjects.h"

#include <algorithm>
#include <atomic>

namespace win {

namespace {

// The result points into the queue's list, so don't keep it across a change to that list.
Timer* FindTimer(ThreadQueue& queue, HWND window, UINT_PTR id)
{
  auto it = std::find_if(queue.timers.begin(), queue.timers.end(),
                         [&](const Timer& t) { return t.window == window && t.id == id; });
  return it == queue.timers.end() ? nullptr : &*it;
}

// A thread timer id that no other timer of the thread uses.
UINT_PTR NewThreadTimerId(ThreadQueue& queue)
{
  static std::atomic<UINT_PTR> next{1};
  UINT_PTR id;
  // 0 is skipped because SetTimer returns it for failure. All threads share the counter, so an id
  // can be taken already only after it wraps.
  do {
    id = next.fetch_add(1);
  } while (id == 0 || FindTimer(queue, nullptr, id));
  return id;
}

} // namespace

bool TakeDueTimer(ThreadQueue& queue, HWND filter, bool remove, MSG* msg)
{
  const std::uint64_t now = ClockMilliseconds();
  Timer* due = nullptr;
  for (Timer& timer : queue.timers) {
    if (MatchesWindowFilter(timer.window, filter) && timer.due <= now && (!due || timer.due < due->due))
      due = &timer;
  }
  if (!due)
    return false;
  *msg = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure), static_cast<DWORD>(now),
             POINT{0, 0}};
  // Without `remove` the timer stays due and the next call finds it again. With it, a 100 ms timer
  // due at 1000 but taken at 1350 is next due at 1450.
  if (remove)
    due->due = now + due->interval;
  return true;
}

std::uint64_t NextTimerDue(const ThreadQueue& queue, HWND filter)
{
  // Stays kNever when no timer passes the filter; an overdue timer gives a time already past.
  std::uint64_t next = kernel::kNever;
  for (const Timer& timer : queue.timers) {
    if (MatchesWindowFilter(timer.window, filter))
      next = std::min(next, timer.due);
  }
  return next;
}

bool IsTimerProcedure(const ThreadQueue& queue, HWND window, UINT_PTR id, TIMERPROC procedure)
{
  return std::any_of(queue.timers.begin(), queue.timers.end(),
                     [&](const Timer& t) { return t.window == window && t.id == id && t.procedure == procedure; });
}

// A null window would remove the thread timers, which are stored with one.
void KillWindowTimers(ThreadQueue& queue, HWND window)
{
  std::erase_if(queue.timers, [&](const Timer& t) { return t.window == window; });
}

} // namespace win

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure)
{
  if (window) {
    std::shared_ptr<win::Window> target = win::FindWindowObject(window);
    if (!target || target->threadId != GetCurrentThreadId())
      return 0;
  }
  std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
  const UINT interval = std::clamp(milliseconds, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const std::uint64_t due = ClockMilliseconds() + interval;
  // No window and id 0 skips the lookup, so that call makes a new timer each time.
  win::Timer* timer = (window || id != 0) ? win::FindTimer(*queue, window, id) : nullptr;
  if (timer) {
    timer->interval = interval;
    timer->procedure = procedure;
    timer->due = due;
  } else {
    if (!window)
      id = win::NewThreadTimerId(*queue);
    queue->timers.push_back(win::Timer{window, id, interval, procedure, due});
  }
  // The entry itself keeps id 0, and KillTimer must be given 0 to find it.
  return (window && id == 0) ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
  std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
  auto& timers = queue->timers;
  auto it =
      std::find_if(timers.begin(), timers.end(), [&](const win::Timer& t) { return t.window == window && t.id == id; });
  if (it == timers.end())
    return FALSE;
  timers.erase(it);
  return TRUE;
}
