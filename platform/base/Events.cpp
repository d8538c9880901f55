/*
 * Implements events as kernel objects behind handles, with a process-wide table of names. Creating
 * by name finds or makes the object under the table's lock; setting and resetting change its flag
 * under kernel::Lock(). The table does not keep events alive.
 */
#include "platform/base/Events.h"

#include <map>
#include <string>

namespace {

class EventObject : public kernel::KernelObject {
public:
  EventObject(bool manual, bool initial) : manualReset(manual), signalled(initial) {}
  bool IsSignalled() const override { return signalled; }
  void Acquire() override
  {
    if (!manualReset)
      signalled = false;
  }

  const bool manualReset;
  // Guarded by kernel::Lock().
  bool signalled;
};

struct NamedEvents {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<EventObject>> byName;
};

NamedEvents& Names()
{
  // Never destroyed, so threads still running while the program exits can use it.
  static NamedEvents* names = new NamedEvents;
  return *names;
}

BOOL SetState(HANDLE event, bool signalled)
{
  std::shared_ptr<EventObject> object = kernel::FindHandleOf<EventObject>(event);
  if (!object)
    return FALSE;
  // Held across the change and the wake-up, so that a thread checking the flag under this lock
  // sees both as one step.
  std::lock_guard<std::mutex> guard(kernel::Lock());
  object->signalled = signalled;
  if (signalled)
    object->waiters.WakeAll();
  return TRUE;
}

} // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
  if (!name || !*name)
    return kernel::AddHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));

  NamedEvents& names = Names();
  std::lock_guard<std::mutex> guard(names.lock);
  std::weak_ptr<EventObject>& slot = names.byName[name];
  // Null for a new name or one whose event is gone; either gets a fresh event.
  std::shared_ptr<EventObject> object = slot.lock();
  if (!object) {
    object = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
    slot = object;
  }
  return kernel::AddHandle(std::move(object));
}

BOOL SetEvent(HANDLE event)
{
  return SetState(event, true);
}

BOOL ResetEvent(HANDLE event)
{
  return SetState(event, false);
}
