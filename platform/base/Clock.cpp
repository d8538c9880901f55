#include "platform/base/Clock.h"

#include "platform/base/Waits.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

std::atomic<bool> gTestClockOn{false};
std::atomic<std::uint64_t> gTestNow{0};

} // namespace

std::uint64_t MonotonicMilliseconds()
{
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::uint64_t ClockMilliseconds()
{
  return gTestClockOn.load() ? gTestNow.load() : MonotonicMilliseconds();
}

DWORD GetTickCount()
{
  return static_cast<DWORD>(ClockMilliseconds());
}

void UseTestClock(bool on)
{
  {
    std::lock_guard<std::mutex> guard(kernel::Lock());
    if (on == gTestClockOn.load())
      return;
    if (on)
      gTestNow.store(MonotonicMilliseconds());
    gTestClockOn.store(on);
  }
  // Waits that slept for the test clock must now sleep for the real one, and
  // the other way round.
  kernel::WakeAllWaiters();
}

bool IsTestClockOn()
{
  return gTestClockOn.load();
}

void AdvanceTestClock(DWORD milliseconds)
{
  gTestNow.fetch_add(milliseconds);
  kernel::WakeAllWaiters();
}

bool WaitForClockWaiters(std::size_t count, DWORD realMilliseconds)
{
  return kernel::WaitForClockWaiters(count, realMilliseconds);
}

Deadline Deadline::After(DWORD milliseconds)
{
  Deadline deadline;
  if (milliseconds == INFINITE)
    return deadline;
  deadline.never_ = false;
  deadline.at_ = ClockMilliseconds() + milliseconds;
  return deadline;
}

DWORD Deadline::Left() const
{
  if (never_)
    return INFINITE;
  const std::uint64_t now = ClockMilliseconds();
  if (now >= at_)
    return 0;
  // A bound beyond what a wait takes is no bound worth keeping apart.
  const std::uint64_t left = at_ - now;
  return left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
}
