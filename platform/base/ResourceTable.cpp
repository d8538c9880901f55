/*
 * Keeps binary resources in one process-wide map and serves them through the Windows find, load,
 * lock and size calls. An entry either owns a copy of its bytes or points at the caller's.
 * FindResourceA gives out the entry's address as the handle, LoadResource passes the same pointer
 * on, and LockResource and SizeofResource read the entry through it. The mutex covers registration
 * and searching, but not reads through a handle, so an entry must not be replaced or removed while
 * its handle is in use.
 */
#include "platform/base/ResourceTable.h"

#include "platform/base/AsciiCase.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Integer types are kept as "#" and the number, so that "#2" and RT_BITMAP
// name the same entry.
struct ResourceKey {
  std::string type;
  WORD id;
};

struct ResourceKeyLess {
  bool operator()(const ResourceKey& a, const ResourceKey& b) const
  {
    if (a.id != b.id)
      return a.id < b.id;
    return NoCaseLess()(a.type, b.type);
  }
};

// An HRSRC points at one of these; map nodes never move, so a handle stays
// good while its entry exists.
struct ResourceEntry {
  const void* data = nullptr;
  std::size_t size = 0;
  std::vector<unsigned char> owned; // the bytes of RegisterResource entries
};

// Registration happens at start-up and in tests, lookups on any thread.
std::mutex& TableLock()
{
  static std::mutex lock;
  return lock;
}

std::map<ResourceKey, ResourceEntry, ResourceKeyLess>& Table()
{
  static std::map<ResourceKey, ResourceEntry, ResourceKeyLess> table;
  return table;
}

// "#" followed by one to five digits naming a number below 0x10000.
bool ParseNumberedName(const char* name, WORD* id)
{
  if (name[0] != '#' || name[1] == '\0')
    return false;
  std::uint32_t value = 0;
  for (const char* p = name + 1; *p; ++p) {
    // The digit's distance from the start is its position, so a sixth digit is refused, leading
    // zeros included. Five digits reach 99999 at most, which cannot overflow the sum; "#70000"
    // gets through here and fails the range check below.
    if (*p < '0' || *p > '9' || p - name > 5)
      return false;
    value = value * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  if (value > 0xFFFF)
    return false;
  *id = static_cast<WORD>(value);
  return true;
}

std::string TypeKey(const char* type)
{
  if (!type)
    return std::string();
  WORD number = 0;
  // Both spellings of a number meet here: the integer 2, "#2" and "#02" all become "#2". Text that
  // is not such a number stays as it is.
  if (IS_INTRESOURCE(type))
    number = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(type));
  else if (!ParseNumberedName(type, &number))
    return std::string(type);
  return "#" + std::to_string(number);
}

ResourceKey MakeKey(const char* type, UINT id)
{
  return {TypeKey(type), static_cast<WORD>(id & 0xFFFFu)};
}

enum class PendingFailure { None, Load, Lock };
thread_local PendingFailure tPendingFailure = PendingFailure::None;

// Clears the request when it matches, so one request fails one call; a request of the other kind
// stays pending. The state is per thread, so other threads are not affected.
bool TakeFailure(PendingFailure which)
{
  if (tPendingFailure != which)
    return false;
  tPendingFailure = PendingFailure::None;
  return true;
}

} // namespace

void RegisterResource(const char* type, UINT id, const void* data, std::size_t size)
{
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::vector<unsigned char> copy;
  if (bytes)
    copy.assign(bytes, bytes + size);
  std::lock_guard<std::mutex> guard(TableLock());
  ResourceEntry& entry = Table()[MakeKey(type, id)];
  // Move first, then take the pointer: data must point into the entry's own buffer. Null input
  // leaves an empty vector and size 0.
  entry.owned = std::move(copy);
  entry.data = entry.owned.data();
  entry.size = entry.owned.size();
}

void RegisterStaticResource(const char* type, UINT id, const void* data, std::size_t size)
{
  std::lock_guard<std::mutex> guard(TableLock());
  ResourceEntry& entry = Table()[MakeKey(type, id)];
  entry.owned.clear();
  // Clearing alone keeps the capacity; this asks for the memory of an earlier copy to be given
  // back.
  entry.owned.shrink_to_fit();
  entry.data = data;
  entry.size = data ? size : 0;
}

bool UnregisterResource(const char* type, UINT id)
{
  std::lock_guard<std::mutex> guard(TableLock());
  return Table().erase(MakeKey(type, id)) != 0;
}

bool FindResourceBytes(const char* type, UINT id, ResourceBytes* out)
{
  std::lock_guard<std::mutex> guard(TableLock());
  auto found = Table().find(MakeKey(type, id));
  if (found == Table().end())
    return false;
  // A null out asks only whether the resource exists.
  if (out) {
    out->data = found->second.data;
    out->size = found->second.size;
  }
  return true;
}

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type)
{
  if (!name || !type)
    return nullptr;
  WORD id = 0;
  if (IS_INTRESOURCE(name))
    id = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
  else if (!ParseNumberedName(name, &id))
    return nullptr; // every resource of the program has an integer id
  std::lock_guard<std::mutex> guard(TableLock());
  auto found = Table().find(MakeKey(type, id));
  if (found == Table().end())
    return nullptr;
  return reinterpret_cast<HRSRC>(&found->second);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
  // The null test comes first, so a call without a resource does not use up a pending failure.
  if (!resource || TakeFailure(PendingFailure::Load))
    return nullptr;
  return reinterpret_cast<HGLOBAL>(resource);
}

LPVOID LockResource(HGLOBAL loaded)
{
  if (!loaded || TakeFailure(PendingFailure::Lock))
    return nullptr;
  const auto* entry = reinterpret_cast<const ResourceEntry*>(loaded);
  static const unsigned char kNoBytes[1] = {0};
  // An empty resource still locks: a null answer means failure.
  return const_cast<void*>(entry->data ? entry->data : static_cast<const void*>(kNoBytes));
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
  if (!resource)
    return 0;
  const auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
  // A larger size is capped, since a plain cast would wrap it to a small number.
  return entry->size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(entry->size);
}

BOOL FreeResource(HGLOBAL)
{
  // Loading allocated nothing, so there is nothing to free; FALSE is the Windows answer for
  // success.
  return FALSE;
}

namespace testing_hooks {
void FailNextResourceLoad()
{
  tPendingFailure = PendingFailure::Load;
}
void FailNextResourceLock()
{
  tPendingFailure = PendingFailure::Lock;
}
} // namespace testing_hooks
