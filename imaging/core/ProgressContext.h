// The progress and cancel channel handed to every long imaging operation.
// A context splits its span of the overall scale (0..100 at the root) into
// steps; an operation reports how far it is within the current step, and a
// nested operation runs under a child whose whole span is its parent's current
// step. The host listens through two callbacks: one for changes of the overall
// position and one asked for cancellation when there is nothing to report.
#pragma once

#include <cstdint>

class ProgressContext;

// Both callbacks answer non-zero to stop the operation (which then fails with
// code 100).
using ProgressCallback = int (*)(ProgressContext& context);

class ProgressContext {
public:
  // Without a parent the context is a root; with one, a child spanning the
  // parent's current step. Children must go in reverse order of creation.
  explicit ProgressContext(ProgressContext* parent = nullptr);
  // A child completes its parent's current step on the way out.
  ~ProgressContext();

  ProgressContext(const ProgressContext&) = delete;
  ProgressContext& operator=(const ProgressContext&) = delete;

  // Makes this a root again: one step of 100, no callbacks. User words 2 and 3
  // survive, as the host sets them once per worker.
  void Reset();

  void SetProgressCallback(ProgressCallback callback) { progressCallback_ = callback; }
  void SetCancelCallback(ProgressCallback callback) { cancelCallback_ = callback; }

  void SetStepCount(int count);
  void SetRange(int range) { range_ = range; }
  void SetStep(int step);
  void NextStep() { SetStep(currentStep_ + 1); }

  // The overall position on the root's scale; remembered for SetPosition's
  // change test. A range of 0 gives 0 and remembers nothing.
  int GetPosition();
  // Non-zero tells the caller to stop.
  int SetPosition(int position);
  bool IsCancelled();

  int GetRange() const { return range_; }
  int GetCurrentStep() const { return currentStep_; }

  // Host data carried unchanged from parent to child for the callbacks.
  void* GetUserWord1() const { return userWord1_; }
  void SetUserWord1(void* value) { userWord1_ = value; }
  void* GetUserWord2() const { return userWord2_; }
  void SetUserWord2(void* value) { userWord2_ = value; }
  std::uint32_t GetUserWord3() const { return userWord3_; }
  void SetUserWord3(std::uint32_t value) { userWord3_ = value; }
  std::uint32_t GetUserWord4() const { return userWord4_; }
  void SetUserWord4(std::uint32_t value) { userWord4_ = value; }

private:
  void* userWord1_ = nullptr;
  void* userWord2_ = nullptr;
  std::uint32_t userWord3_ = 0;
  bool reportChanges_ = true;
  ProgressContext* parent_ = this;
  ProgressContext* child_ = nullptr;
  double stepShare_ = 100.0;
  std::int32_t lastPosition_ = 0;
  std::int32_t total_ = 100;
  std::int32_t currentStep_ = 0;
  std::int32_t positionInStep_ = 0;
  std::int32_t range_ = 100;
  std::int32_t base_ = 0;
  std::int32_t stepCount_ = 1;
  std::uint32_t userWord4_ = 0;
  ProgressCallback progressCallback_ = nullptr;
  ProgressCallback cancelCallback_ = nullptr;
};
