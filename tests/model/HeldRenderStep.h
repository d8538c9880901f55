// A step of the preset chain that a test holds: it stands in for the marker
// step (always active) and keeps the first render it runs in until the test
// lets it go or (unless it ignores cancels, as a read from a share that
// stopped answering does) the render is cancelled. Every run notes the
// picture and result cache it was handed. It polls in real time, so that a test
// on the test clock moves only the job runner's waits, never this one.
//
// Install it with ApplicationModel::RegisterCommand before the preset list
// is synchronised; the model owns it.
#pragma once

#include "commands/GenericCommand.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/ProgressContext.h"

#include <atomic>
#include <cstdint>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace model_test {

class HeldRenderStep : public GenericCommand {
public:
  // What ends the hold besides a cancellation.
  enum class Hold {
    // Only Release.
    kUntilReleased,
    // Nothing: the first render ends only when it is cancelled.
    kUntilCancelled,
    // Only Release, whatever cancels it; then it notes whether it was asked
    // to stop, and writes into its picture.
    kIgnoringCancel,
  };

  // What a run was handed.
  struct Handed {
    const Image* image = nullptr;
    const ResultCache* cache = nullptr;
  };

  explicit HeldRenderStep(Hold hold) : hold_(hold)
  {
    name_ = "MarkerCommand";
    parameters_.SetName(name_);
  }

  bool IsActive(const ParameterSet*) const override { return true; }

  int Execute(ProcessingContext* context) const override
  {
    const int running = running_.fetch_add(1) + 1;
    int most = mostAtOnce_.load();
    while (running > most && !mostAtOnce_.compare_exchange_weak(most, running)) {
    }
    const bool first = runs_.fetch_add(1) == 0;
    {
      const std::lock_guard<std::mutex> hold(handedLock_);
      handed_.push_back({context->image, context->cache.get()});
    }
    int result = kSucceeded;
    if (first) {
      entered_.store(true);
      while (hold_ == Hold::kUntilCancelled || !released_.load()) {
        if (hold_ != Hold::kIgnoringCancel && context->progress && context->progress->IsCancelled()) {
          sawCancel_.store(true);
          result = kCancelled;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // What a held write would find once it comes back: whether it was
      // asked to stop meanwhile.
      if (hold_ == Hold::kIgnoringCancel && context->progress && context->progress->IsCancelled())
        sawCancel_.store(true);
      // A held read that comes back goes on with the picture it was given.
      if (hold_ == Hold::kIgnoringCancel && context->image && context->image->HasPixels()) {
        MakePixelsPrivate(*context->image);
        if (std::uint8_t* pixel = context->image->PixelAddress(0, 0, 1))
          *pixel = 0;
      }
    }
    running_.fetch_sub(1);
    return result;
  }

  // Waits, in real time up to `bound`, until the first render is held.
  bool WaitUntilHeld(std::chrono::milliseconds bound) const
  {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!entered_.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return entered_.load();
  }
  void Release() { released_.store(true); }
  bool SawCancel() const { return sawCancel_.load(); }
  int Runs() const { return runs_.load(); }
  std::vector<Handed> HandedTo() const
  {
    const std::lock_guard<std::mutex> hold(handedLock_);
    return handed_;
  }
  // The most renders that ran this step at the same time.
  int MostAtOnce() const { return mostAtOnce_.load(); }

private:
  Hold hold_;
  mutable std::atomic<int> runs_{0};
  mutable std::atomic<int> running_{0};
  mutable std::atomic<int> mostAtOnce_{0};
  mutable std::atomic<bool> entered_{false};
  mutable std::atomic<bool> sawCancel_{false};
  std::atomic<bool> released_{false};
  mutable std::mutex handedLock_;
  mutable std::vector<Handed> handed_;
};

} // namespace model_test
