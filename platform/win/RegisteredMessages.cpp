/*
 * Hands out message numbers in rising order and remembers them by name, so asking again gives the
 * same number.
 */
#include "platform/win/RegisteredMessages.h"

#include "platform/base/AsciiCase.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, UINT, NoCaseLess> byName;
  UINT next = 0xC000;
};

Registry& TheRegistry()
{
  // Never freed, so it outlasts the destruction of statics.
  static Registry* registry = new Registry;
  return *registry;
}

} // namespace

UINT RegisterWindowMessage(LPCSTR name)
{
  if (!name || !*name)
    return 0;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.byName.find(name);
  if (it != registry.byName.end())
    return it->second;
  // `next` is wider than 16 bits, so it can pass 0xFFFF without wrapping.
  if (registry.next > 0xFFFF)
    return 0;
  UINT id = registry.next++;
  registry.byName.emplace(name, id);
  return id;
}
