#include "imaging/core/ProgressContext.h"

#include <cmath>
#include <limits>

namespace {

// Positions live in 32 bits; a step index far past the step count must not
// turn a product into an out-of-range conversion.
std::int32_t SaturateToInt32(double value)
{
  if (std::isnan(value))
    return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t SaturateToInt32(std::int64_t value)
{
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Where a step begins relative to the context's origin; truncation keeps the
// steps of one context on the same whole numbers however they are reached.
std::int32_t StepOffset(std::int32_t step, double share)
{
  return SaturateToInt32(std::trunc(step * share));
}

std::int32_t AddSaturated(std::int32_t a, std::int32_t b)
{
  return SaturateToInt32(static_cast<std::int64_t>(a) + b);
}

} // namespace

ProgressContext::ProgressContext(ProgressContext* parent)
{
  if (!parent) {
    Reset();
    return;
  }
  parent_ = parent;
  parent->child_ = this;
  total_ = SaturateToInt32(std::trunc(parent->stepShare_));
  stepShare_ = total_;
  userWord1_ = parent->userWord1_;
  userWord2_ = parent->userWord2_;
  userWord3_ = parent->userWord3_;
  userWord4_ = parent->userWord4_;
  progressCallback_ = parent->progressCallback_;
  cancelCallback_ = parent->cancelCallback_;
  reportChanges_ = parent->reportChanges_;
  base_ = parent->base_;
  range_ = parent->range_;
}

ProgressContext::~ProgressContext()
{
  if (parent_ == this)
    return;
  ProgressContext& p = *parent_;
  p.base_ = AddSaturated(p.base_, -StepOffset(p.currentStep_, p.stepShare_));
  p.currentStep_ = AddSaturated(p.currentStep_, 1);
  p.positionInStep_ = 0;
  p.base_ = AddSaturated(p.base_, StepOffset(p.currentStep_, p.stepShare_));
  if (p.child_ == this)
    p.child_ = nullptr;
}

void ProgressContext::Reset()
{
  stepShare_ = 100.0;
  parent_ = this;
  userWord1_ = nullptr;
  userWord4_ = 0;
  progressCallback_ = nullptr;
  cancelCallback_ = nullptr;
  total_ = 100;
  base_ = 0;
  reportChanges_ = true;
  range_ = 100;
  positionInStep_ = 0;
  stepCount_ = 1;
  currentStep_ = 0;
  lastPosition_ = 0;
}

void ProgressContext::SetStepCount(int count)
{
  // A count below one would divide the span by zero (or flip its sign); the
  // context then keeps the whole span as one step.
  if (count < 1)
    count = 1;
  stepCount_ = count;
  stepShare_ = static_cast<double>(total_) / count;
}

void ProgressContext::SetStep(int step)
{
  base_ = AddSaturated(base_, -StepOffset(currentStep_, stepShare_));
  base_ = AddSaturated(base_, StepOffset(step, stepShare_));
  currentStep_ = step;
  positionInStep_ = 0;
}

int ProgressContext::GetPosition()
{
  if (range_ == 0)
    return 0;
  const std::int64_t share = SaturateToInt32(std::trunc(stepShare_));
  const std::int64_t within = share * positionInStep_ / range_;
  lastPosition_ = SaturateToInt32(base_ + within);
  return lastPosition_;
}

int ProgressContext::SetPosition(int position)
{
  positionInStep_ = position;
  // A range of 0 switches position reporting off: without this test every
  // call would report 0 against the last real position, sending the host's
  // bar back to the start once per row.
  if (reportChanges_ && progressCallback_ && range_ != 0) {
    const std::int32_t previous = lastPosition_;
    if (GetPosition() != previous)
      return progressCallback_(*this);
  }
  return IsCancelled() ? 1 : 0;
}

bool ProgressContext::IsCancelled()
{
  return cancelCallback_ && cancelCallback_(*this) != 0;
}
