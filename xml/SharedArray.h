// The library's fixed-size array: copies share one reference-counted storage,
// and every change of size builds new storage. `append` and `takeOver` change
// the storage under this handle only, so use them on arrays no other handle
// shares (the engine appends only to arrays it has just built).
//
// Counts are plain integers: an array and its copies belong to one thread.
#pragma once

#include "xml/BString.h"

#include <cassert>
#include <utility>

namespace vell::common {

template <typename T> class SharedArray {
public:
  SharedArray() = default;
  explicit SharedArray(int n) { allocate(n); }
  SharedArray(const SharedArray& other) : refCount_(other.refCount_), count_(other.count_), items_(other.items_)
  {
    if (refCount_)
      ++*refCount_;
  }
  SharedArray& operator=(const SharedArray& other)
  {
    if (this != &other && items_ != other.items_) {
      SharedArray keep(other);
      release();
      std::swap(refCount_, keep.refCount_);
      std::swap(count_, keep.count_);
      std::swap(items_, keep.items_);
    }
    return *this;
  }
  ~SharedArray() { release(); }

  // Releases, then for n > 0 makes storage of n value-initialised items.
  void allocate(int n)
  {
    release();
    if (n <= 0)
      return;
    T* items = new T[n]();
    try {
      count_ = new int(n);
      refCount_ = new int(1);
    } catch (...) {
      delete count_;
      count_ = nullptr;
      delete[] items;
      throw;
    }
    items_ = items;
  }

  int size() const { return count_ ? *count_ : 0; }
  T& operator[](int i) const
  {
    assert(i >= 0 && i < size());
    return items_[i];
  }

  SharedArray copy() const
  {
    SharedArray result;
    int n = size();
    result.allocate(n);
    for (int i = 0; i < n; ++i)
      result.items_[i] = items_[i];
    return result;
  }

  // This handle gets new storage holding its items followed by the other's.
  void append(const SharedArray& other)
  {
    int added = other.size();
    if (added == 0)
      return;
    int n = size();
    SharedArray joined(n + added);
    for (int i = 0; i < n; ++i)
      joined.items_[i] = items_[i];
    for (int i = 0; i < added; ++i)
      joined.items_[n + i] = other.items_[i];
    *this = joined;
  }
  void append(const T& item)
  {
    int n = size();
    SharedArray joined(n + 1);
    for (int i = 0; i < n; ++i)
      joined.items_[i] = items_[i];
    joined.items_[n] = item;
    *this = joined;
  }

  // A move: this array takes the other's items and count, and the other holds
  // what this one held, for its owner to release. An other without storage
  // leaves this array released.
  void takeOver(SharedArray& other)
  {
    if (!other.items_) {
      release();
      return;
    }
    if (!refCount_)
      refCount_ = new int(1);
    std::swap(items_, other.items_);
    std::swap(count_, other.count_);
  }

// GCC 12 loses track of the shared count across inlined destructors of two
// handles and reports the last handle's decrement as a use after free.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
  void release()
  {
    int* refCount = std::exchange(refCount_, nullptr);
    int* count = std::exchange(count_, nullptr);
    T* items = std::exchange(items_, nullptr);
    if (refCount && --*refCount == 0) {
      delete refCount;
      delete count;
      delete[] items;
    }
  }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

private:
  int* refCount_ = nullptr;
  int* count_ = nullptr;
  T* items_ = nullptr;
};

using BStringArray = SharedArray<BString>;

} // namespace vell::common
