#include "platform/base/Waits.h"

#include "platform/base/Clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace kernel {

// One thread inside Wait. Everything here is guarded by Lock().
struct Waiter {
  std::condition_variable wake;
  // Asleep and not yet woken by anyone.
  bool blocked = false;
  // Asleep until a clock time (a time-out or a condition's ReadyAt).
  bool timed = false;
};

namespace {

struct WaitRegistry {
  // Every thread inside Wait, so that a clock change reaches them all.
  std::vector<Waiter*> all;
  // Signalled when a waiter goes to sleep on the clock.
  std::condition_variable clockWaitersChanged;
};

WaitRegistry& Registry()
{
  static WaitRegistry* registry = new WaitRegistry;
  return *registry;
}

void Wake(Waiter* waiter)
{
  waiter->blocked = false;
  waiter->wake.notify_one();
}

// What one call of Wait holds on to, and its registration on every list that
// can wake it, undone on the way out whatever the way out is.
class Registration {
public:
  Registration(Waiter& self, std::vector<std::shared_ptr<KernelObject>>& objects, WakeCondition* condition)
      : self_(self), objects_(objects), condition_(condition)
  {
    for (auto& object : objects_)
      object->waiters.Add(&self_);
    if (condition_)
      condition_->Waiters().Add(&self_);
    Registry().all.push_back(&self_);
  }
  ~Registration()
  {
    for (auto& object : objects_)
      object->waiters.Remove(&self_);
    if (condition_)
      condition_->Waiters().Remove(&self_);
    auto& all = Registry().all;
    all.erase(std::find(all.begin(), all.end(), &self_));
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

private:
  Waiter& self_;
  std::vector<std::shared_ptr<KernelObject>>& objects_;
  WakeCondition* condition_;
};

bool Ready(const WakeCondition* condition, std::uint64_t now)
{
  return condition && (condition->IsReady() || condition->ReadyAt() <= now);
}

// The wait-all outcome: every object taken once, even when it is named twice.
void AcquireAll(std::vector<std::shared_ptr<KernelObject>>& objects)
{
  for (std::size_t i = 0; i < objects.size(); ++i) {
    bool seen = false;
    for (std::size_t j = 0; j < i && !seen; ++j)
      seen = objects[j] == objects[i];
    if (!seen)
      objects[i]->Acquire();
  }
}

} // namespace

void WaitList::WakeAll()
{
  for (Waiter* waiter : waiters_)
    Wake(waiter);
}

DWORD Wait(const HANDLE* handles, DWORD count, bool waitAll, DWORD milliseconds, WakeCondition* condition)
{
  if (count > 0 && !handles)
    return WAIT_FAILED;
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<KernelObject> object = FindHandle(handles[i]);
    if (!object)
      return WAIT_FAILED;
    objects.push_back(std::move(object));
  }

  const std::uint64_t start = ClockMilliseconds();
  const std::uint64_t deadline = milliseconds == INFINITE ? kNever : start + milliseconds;

  std::unique_lock<std::mutex> lock(Lock());
  Waiter self;
  Registration registration(self, objects, condition);
  for (;;) {
    const std::uint64_t now = ClockMilliseconds();
    if (waitAll) {
      bool all = std::all_of(objects.begin(), objects.end(), [](auto& object) { return object->IsSignalled(); });
      if (all && (!condition || Ready(condition, now)) && (count > 0 || condition)) {
        AcquireAll(objects);
        return WAIT_OBJECT_0;
      }
    } else {
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->IsSignalled()) {
          objects[i]->Acquire();
          return WAIT_OBJECT_0 + i;
        }
      }
      if (Ready(condition, now))
        return WAIT_OBJECT_0 + count;
    }
    if (now >= deadline)
      return WAIT_TIMEOUT;

    std::uint64_t wakeAt = deadline;
    if (condition)
      wakeAt = std::min(wakeAt, condition->ReadyAt());
    self.blocked = true;
    self.timed = wakeAt != kNever;
    if (self.timed)
      Registry().clockWaitersChanged.notify_all();
    // The test clock moves only through AdvanceTestClock, which wakes every
    // waiter, so a timed wait sleeps until then.
    if (wakeAt == kNever || IsTestClockOn()) {
      self.wake.wait(lock);
    } else {
      std::chrono::steady_clock::time_point until{std::chrono::milliseconds(wakeAt)};
      self.wake.wait_until(lock, until);
    }
    self.blocked = false;
  }
}

void WakeAllWaiters()
{
  std::lock_guard<std::mutex> guard(Lock());
  for (Waiter* waiter : Registry().all)
    Wake(waiter);
}

bool WaitForClockWaiters(std::size_t count, DWORD realMilliseconds)
{
  std::unique_lock<std::mutex> lock(Lock());
  WaitRegistry& registry = Registry();
  return registry.clockWaitersChanged.wait_for(lock, std::chrono::milliseconds(realMilliseconds), [&] {
    return static_cast<std::size_t>(std::count_if(registry.all.begin(), registry.all.end(),
                                                  [](Waiter* w) { return w->blocked && w->timed; })) >= count;
  });
}

} // namespace kernel

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
  return kernel::Wait(&handle, 1, false, milliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
    return WAIT_FAILED;
  return kernel::Wait(handles, count, waitAll != FALSE, milliseconds, nullptr);
}

void Sleep(DWORD milliseconds)
{
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  kernel::Wait(nullptr, 0, false, milliseconds, nullptr);
}
