#include "platform/base/ResourceTable.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using ResourceKey = std::pair<std::string, UINT>;

// Registration happens at start-up and in tests, lookups on any thread.
std::mutex& TableLock()
{
  static std::mutex lock;
  return lock;
}

std::map<ResourceKey, std::vector<unsigned char>>& Table()
{
  static std::map<ResourceKey, std::vector<unsigned char>> table;
  return table;
}

ResourceKey MakeKey(const char* type, UINT id)
{
  return {type ? type : "", id & 0xFFFFu};
}

} // namespace

void RegisterResource(const char* type, UINT id, const void* data, std::size_t size)
{
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::vector<unsigned char> copy;
  if (bytes)
    copy.assign(bytes, bytes + size);
  std::lock_guard<std::mutex> guard(TableLock());
  Table()[MakeKey(type, id)] = std::move(copy);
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
  if (found == Table().end() || !out)
    return found != Table().end();
  out->data = found->second.data();
  out->size = found->second.size();
  return true;
}
