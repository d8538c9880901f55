/*
 * Runs each started function on a detached std::thread that shares one kernel object with its
 * handle. CreateThread registers the object and launches RunThread, which waits for the suspend
 * count to reach 0, calls the function, runs the exit callbacks and only then records the exit
 * code and wakes the waiters. Changes to the suspend count, exit code and ended flag are made
 * under kernel::Lock().
 */
#include "platform/base/Threads.h"

#include "platform/base/Waits.h"

#include <atomic>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

struct ExitCallbacks {
  std::vector<std::pair<void (*)(void*), void*>> list;

  void Run()
  {
    // Each entry is taken off the list before it is called, so a callback may register another
    // one, which then runs next.
    while (!list.empty()) {
      auto callback = list.back();
      list.pop_back();
      callback.first(callback.second);
    }
  }
  ~ExitCallbacks() { Run(); }
};
thread_local ExitCallbacks tExitCallbacks;

class ThreadObject : public kernel::KernelObject {
public:
  ThreadObject(DWORD threadId, LPTHREAD_START_ROUTINE function, LPVOID argument, DWORD suspends)
      : id(threadId), start(function), parameter(argument), suspendCount(suspends)
  {
  }
  bool IsSignalled() const override { return ended; }

  const DWORD id;
  const LPTHREAD_START_ROUTINE start;
  const LPVOID parameter;
  // Guarded by kernel::Lock().
  DWORD suspendCount;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  std::condition_variable resumed;
};

void RunThread(std::shared_ptr<ThreadObject> self)
{
  tThreadId = self->id;
  {
    std::unique_lock<std::mutex> lock(kernel::Lock());
    self->resumed.wait(lock, [&] { return self->suspendCount == 0; });
  }
  DWORD code = self->start(self->parameter);
  // Called here because the thread_local destructor would run only after RunThread had returned,
  // with the handle already signalled. The lock is not held, so callbacks may take it.
  tExitCallbacks.Run();
  std::lock_guard<std::mutex> guard(kernel::Lock());
  self->exitCode = code;
  self->ended = true;
  self->waiters.WakeAll();
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId)
{
  if (!start)
    return nullptr;
  DWORD id = gNextThreadId.fetch_add(1);
  auto object = std::make_shared<ThreadObject>(id, start, parameter, (creationFlags & CREATE_SUSPENDED) ? 1 : 0);
  HANDLE handle = kernel::AddHandle(object);
  if (!handle)
    return nullptr;
  try {
    // The thread holds its own reference, so closing the handle early does not destroy the object
    // it runs on.
    std::thread(RunThread, std::move(object)).detach();
  } catch (const std::system_error&) {
    CloseHandle(handle);
    return nullptr;
  }
  if (threadId)
    *threadId = id;
  return handle;
}

DWORD ResumeThread(HANDLE thread)
{
  std::shared_ptr<ThreadObject> object = kernel::FindHandleOf<ThreadObject>(thread);
  if (!object)
    return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> guard(kernel::Lock());
  DWORD previous = object->suspendCount;
  // The count stops at 0: resuming a running thread returns 0 and changes nothing.
  if (previous > 0 && --object->suspendCount == 0)
    object->resumed.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
  std::shared_ptr<ThreadObject> object = kernel::FindHandleOf<ThreadObject>(thread);
  if (!object || !exitCode)
    return FALSE;
  std::lock_guard<std::mutex> guard(kernel::Lock());
  *exitCode = object->exitCode;
  return TRUE;
}

DWORD GetCurrentThreadId()
{
  // A thread not started by CreateThread draws its number on first request, from the same counter,
  // so the two kinds do not clash.
  if (tThreadId == 0)
    tThreadId = gNextThreadId.fetch_add(1);
  return tThreadId;
}

void AtThreadExit(void (*callback)(void*), void* context)
{
  tExitCallbacks.list.emplace_back(callback, context);
}
