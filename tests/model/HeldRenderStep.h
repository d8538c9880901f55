// A step of the preset chain that a test holds: it stands in for the marker
// step (always active) and keeps the first render it runs in until the test
// lets it go or the render is cancelled. It polls in real time, so that a test
// on the test clock moves only the job runner's waits, never this one.
//
// Install it with ApplicationModel::RegisterCommand before the preset list
// is synchronised; the model owns it.
#pragma once

#include "commands/GenericCommand.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/ProgressContext.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace model_test {

class HeldRenderStep : public GenericCommand {
public:
  // What ends the hold besides a cancellation.
  enum class Hold {
    // Only Release.
    kUntilReleased,
    // Nothing: the first render ends only when it is cancelled.
    kUntilCancelled,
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
    int result = kSucceeded;
    if (first) {
      entered_.store(true);
      while (hold_ == Hold::kUntilCancelled || !released_.load()) {
        if (context->progress && context->progress->IsCancelled()) {
          sawCancel_.store(true);
          result = kCancelled;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
};

} // namespace model_test
