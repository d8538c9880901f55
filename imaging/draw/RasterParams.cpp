/*
 * Copies the raster and pen records and checks the dash pattern a pen may hold. Whether set
 * directly or copied from another pen, a pattern goes through SetDashes, which drops the old array
 * before it checks and copies the new one, so the array and its count agree.
 */
#include "imaging/draw/RasterParams.h"

#include "platform/base/Allocation.h"

#include <algorithm>
#include <cmath>
#include <new>

void RasterParams::CopyFrom(const RasterParams& other)
{
  oversampling = other.oversampling;
  tolerance = other.tolerance;
  fillRule = other.fillRule;
  glyphBitmaps = other.glyphBitmaps;
  glyphBitmapLimit = other.glyphBitmapLimit;
}

RasterParams& GetDefaultRasterParams()
{
  thread_local RasterParams defaults;
  return defaults;
}

namespace {

// A dash walk advances by the lengths; a negative one walks backwards and a
// pattern that sums to nothing never advances at all.
bool IsWalkablePattern(const double* lengths, int count)
{
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(lengths[i]) || lengths[i] < 0)
      return false;
    sum += lengths[i];
  }
  // Finite lengths can still overflow as a sum: 1e308 twice gives infinity, which is refused here.
  return std::isfinite(sum) && sum >= 1e-6;
}

} // namespace

bool PenState::SetDashes(const double* lengths, int count, double offset)
{
  dashes_.reset();
  dashCount_ = 0;
  dashOffset_ = offset;
  if (!lengths || count <= 0 || !IsWalkablePattern(lengths, count))
    return true;
  if (ShouldFailAllocation())
    return false;
  dashes_.reset(new (std::nothrow) double[static_cast<std::size_t>(count)]);
  if (!dashes_)
    return false;
  std::copy(lengths, lengths + count, dashes_.get());
  dashCount_ = count;
  return true;
}

bool PenState::CopyFrom(const PenState& other)
{
  // SetDashes frees this pen's array before it reads the source, so a self-copy would read freed
  // memory.
  if (this == &other)
    return true;
  joinKind = other.joinKind;
  std::copy(other.caps, other.caps + kCapEntries, caps);
  width = other.width;
  deviceUnits = other.deviceUnits;
  miterLimit = other.miterLimit;
  return SetDashes(other.dashes_.get(), other.dashCount_, other.dashOffset_);
}
