// What the pipeline stages share: reading the upstream one item at a time,
// and making a stage that holds its upstream.
#pragma once

#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/PathSource.h"

#include <utility>

// Upstream items one at a time, fetching batches as they run out.
class UpstreamCursor {
public:
  explicit UpstreamCursor(PathSource* source) : source_(source) {}
  ~UpstreamCursor() { PathSource::Release(source_); }
  UpstreamCursor(const UpstreamCursor&) = delete;
  UpstreamCursor& operator=(const UpstreamCursor&) = delete;

  bool Reset()
  {
    items_ = nullptr;
    count_ = 0;
    position_ = 0;
    return source_->Reset();
  }
  // The current item, fetching the next batch when needed; null at the end.
  const PathItem* Peek()
  {
    while (position_ >= count_) {
      position_ = 0;
      if (!source_->NextBatch(&items_, &count_)) {
        count_ = 0;
        return nullptr;
      }
    }
    return &items_[position_];
  }
  void Advance() { ++position_; }
  PathSource* Source() const { return source_; }

private:
  PathSource* source_;
  const PathItem* items_ = nullptr;
  int count_ = 0;
  int position_ = 0;
};

// A stage over upstream: adopt true takes over the caller's reference, false
// adds one of its own. Null when memory is short or Init fails (an adopted
// upstream is then released).
template <class Stage, class... Args> PathSource* MakeStage(PathSource* upstream, bool adopt, Args&&... args)
{
  if (!upstream)
    return nullptr;
  if (!adopt)
    PathSource::AddRef(upstream);
  Stage* stage = TryNew<Stage>(upstream);
  if (!stage) {
    PathSource::Release(upstream);
    return nullptr;
  }
  if (!stage->Init(std::forward<Args>(args)...)) {
    PathSource::Release(stage);
    return nullptr;
  }
  return stage;
}
