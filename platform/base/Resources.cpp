#include "platform/base/Resources.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<const ResourceString*> gEntries{nullptr};
std::atomic<std::size_t> gCount{0};
} // namespace

void SetResourceStringTable(const ResourceString* entries, std::size_t count)
{
  gCount.store(0);
  gEntries.store(entries);
  gCount.store(entries ? count : 0);
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int capacity)
{
  if (!buffer || capacity <= 0)
    return 0;
  const ResourceString* entries = gEntries.load();
  std::size_t count = gCount.load();
  for (std::size_t i = 0; entries && i < count; ++i) {
    if (entries[i].id != id || !entries[i].text)
      continue;
    std::size_t n = std::strlen(entries[i].text);
    if (n > static_cast<std::size_t>(capacity - 1))
      n = static_cast<std::size_t>(capacity - 1);
    std::memcpy(buffer, entries[i].text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
  }
  buffer[0] = '\0';
  return 0;
}
