// Kernel objects and their handles: threads, events and whatever else the
// program holds by a HANDLE and lets go of with CloseHandle.
//
// A handle is a number looked up in one table, never an address, and numbers
// are not reused: a closed or forged handle fails the call that gets it
// instead of reaching freed memory. An object lives while any handle to it is
// open or any code still works on it (a running thread keeps its own object).
#pragma once

#include "platform/base/WinTypes.h"

#include <memory>
#include <mutex>
#include <vector>

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;

// FALSE for a handle that is not open.
BOOL CloseHandle(HANDLE handle);
// The one process there is; DuplicateHandle accepts only this as a process.
HANDLE GetCurrentProcess();
// A second handle to the same object, within this process. Access rights and
// inheritance do not exist here and are ignored; DUPLICATE_CLOSE_SOURCE closes
// the source handle.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD desiredAccess,
                     BOOL inheritHandle, DWORD options);

namespace kernel {

// The one lock over the signal state of every kernel object, the lists of
// threads waiting on them, and whatever else a wait looks at (the window
// layer's message queues). Held for bookkeeping only, never while calling out
// of the platform layer.
std::mutex& Lock();

struct Waiter;

// The threads blocked on one object or condition. Guarded by Lock().
class WaitList {
public:
  void Add(Waiter* waiter);
  void Remove(Waiter* waiter);
  // Makes every thread blocked on this list look again.
  void WakeAll();

private:
  std::vector<Waiter*> waiters_;
};

class KernelObject {
public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;

  // Both with Lock() held. An object that is never signalled keeps the
  // defaults; Acquire is what a satisfied wait does to the object (an
  // auto-reset event resets).
  virtual bool IsSignalled() const { return false; }
  virtual void Acquire() {}

  // Whoever changes the signal state wakes these, with Lock() held.
  WaitList waiters;
};

// A new handle to the object; null when memory runs out.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind an open handle, else null.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

template <class T> std::shared_ptr<T> FindHandleOf(HANDLE handle)
{
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

} // namespace kernel
