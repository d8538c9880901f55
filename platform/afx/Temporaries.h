// Temporary wrapper objects: the CWnd or CDC that FromHandle answers for a
// handle that has no object of its own. They belong to the thread that asked
// and live until that thread's framework loop is next idle after the handler
// that got them has returned, or until the thread ends, so a handler may keep
// the pointer while it runs, also across nested loops.
#pragma once

#include <functional>
#include <memory>

namespace afx {

// How deep the thread is in message handlers; framework window procedures
// count themselves in with a HandlerScope.
int HandlerDepth();

class HandlerScope {
public:
  HandlerScope();
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};

// The temporary object kept for `handle` under `kind` (one address per
// wrapper class), or null.
void* FindTemporary(const void* kind, const void* handle);
// Keeps `object` for `handle`; `release` lets go of the handle and deletes
// the object when its time is up.
void KeepTemporary(const void* kind, const void* handle, void* object, std::function<void(void*)> release);
// Drops the temporaries of `handle` under `kind` at once (its real object
// has appeared, or the handle is gone).
void ForgetTemporary(const void* kind, const void* handle);
// Frees the temporaries made inside handlers that have since returned;
// framework loops call it when their queue is empty.
void FreeTemporaries();

template <class T>
T* TemporaryFor(const void* kind, const void* handle, T* (*make)(const void* handle), void (*release)(T* object))
{
  if (void* found = FindTemporary(kind, handle))
    return static_cast<T*>(found);
  T* object = make(handle);
  KeepTemporary(kind, handle, object, [release](void* p) { release(static_cast<T*>(p)); });
  return object;
}

} // namespace afx
