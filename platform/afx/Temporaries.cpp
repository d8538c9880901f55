/*
 * Keeps a per-thread table of objects keyed by kind and handle, each with the handler depth at
 * which it was kept and a callback that frees it. HandlerScope raises and lowers that depth, and
 * FreeTemporaries compares it with the stored ones to choose what goes. An object kept on one
 * thread is not found from another.
 */
#include "platform/afx/Temporaries.h"

#include <map>
#include <utility>
#include <vector>

namespace afx {
namespace {

struct Temporary {
  void* object;
  int depth;
  std::function<void(void*)> release;
};

struct ThreadTemporaries {
  int depth = 0;
  std::map<std::pair<const void*, const void*>, Temporary> objects;

  ~ThreadTemporaries()
  {
    // Releasing one may make another (a window's last message); keep going
    // until none is left.
    while (!objects.empty()) {
      auto node = objects.extract(objects.begin());
      node.mapped().release(node.mapped().object);
    }
  }
};

ThreadTemporaries& Mine()
{
  thread_local ThreadTemporaries temporaries;
  return temporaries;
}

} // namespace

int HandlerDepth()
{
  return Mine().depth;
}

HandlerScope::HandlerScope()
{
  ++Mine().depth;
}

HandlerScope::~HandlerScope()
{
  --Mine().depth;
}

void* FindTemporary(const void* kind, const void* handle)
{
  auto& objects = Mine().objects;
  auto it = objects.find({kind, handle});
  return it == objects.end() ? nullptr : it->second.object;
}

void KeepTemporary(const void* kind, const void* handle, void* object, std::function<void(void*)> release)
{
  ThreadTemporaries& mine = Mine();
  mine.objects[{kind, handle}] = Temporary{object, mine.depth, std::move(release)};
}

void ForgetTemporary(const void* kind, const void* handle)
{
  auto& objects = Mine().objects;
  auto it = objects.find({kind, handle});
  if (it == objects.end())
    return;
  // Taken out of the map before release runs, so code that release calls cannot find the dying
  // object.
  Temporary gone = std::move(it->second);
  objects.erase(it);
  gone.release(gone.object);
}

void FreeTemporaries()
{
  ThreadTemporaries& mine = Mine();
  std::vector<Temporary> gone;
  for (auto it = mine.objects.begin(); it != mine.objects.end();) {
    // An object kept at depth 2 stays while the depth is 2 and goes at 1 or 0.
    if (it->second.depth > mine.depth) {
      gone.push_back(std::move(it->second));
      it = mine.objects.erase(it);
    } else {
      ++it;
    }
  }
  // Released only after the walk, since a release that changes the map could spoil the iterator.
  for (Temporary& temporary : gone)
    temporary.release(temporary.object);
}

} // namespace afx
