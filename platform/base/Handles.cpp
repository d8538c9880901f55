#include "platform/base/Handles.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <unordered_map>

namespace kernel {

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Multiples of 4 from here on, like the system's; never 0 and never one of
  // the pseudo handles at the top of the range.
  std::uintptr_t next = 0x1000;
};

// Never destroyed: threads still running while the program exits may close
// their handles after static destruction has begun.
HandleTable& Table()
{
  static HandleTable* table = new HandleTable;
  return *table;
}

std::uintptr_t Key(HANDLE handle)
{
  return reinterpret_cast<std::uintptr_t>(handle);
}

} // namespace

std::mutex& Lock()
{
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void WaitList::Add(Waiter* waiter)
{
  waiters_.push_back(waiter);
}

void WaitList::Remove(Waiter* waiter)
{
  auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
  if (it != waiters_.end())
    waiters_.erase(it);
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object)
{
  if (!object)
    return nullptr;
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  try {
    std::uintptr_t key = table.next;
    table.objects.emplace(key, std::move(object));
    table.next += 4;
    return reinterpret_cast<HANDLE>(key);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(Key(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

} // namespace kernel

BOOL CloseHandle(HANDLE handle)
{
  std::shared_ptr<kernel::KernelObject> last;
  {
    kernel::HandleTable& table = kernel::Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(kernel::Key(handle));
    if (it == table.objects.end())
      return FALSE;
    // The object may die here; let that happen outside the table lock.
    last = std::move(it->second);
    table.objects.erase(it);
  }
  return TRUE;
}

HANDLE GetCurrentProcess()
{
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD, BOOL,
                     DWORD options)
{
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target)
    return FALSE;
  std::shared_ptr<kernel::KernelObject> object = kernel::FindHandle(source);
  if (!object)
    return FALSE;
  HANDLE copy = kernel::AddHandle(std::move(object));
  if (!copy)
    return FALSE;
  if (options & DUPLICATE_CLOSE_SOURCE)
    CloseHandle(source);
  *target = copy;
  return TRUE;
}
