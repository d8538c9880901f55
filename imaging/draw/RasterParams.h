// The two value records that decide how a path becomes pixels: RasterParams
// (anti-aliasing filter, oversampling, flattening tolerance, fill rule, glyph
// bitmaps) and PenState (joins, caps, width, miter limit, dashes).
#pragma once

#include <cstdint>
#include <memory>

struct RasterParams {
  RasterParams() = default;

  // Everything but the filter type, which is not part of a saved drawing
  // state.
  void CopyFrom(const RasterParams& other);

  std::int32_t filterType = 0;   // 1 table cone, 4 Gaussian, 5 cone, others box
  std::int32_t oversampling = 3; // sub-samples per pixel along each axis
  double tolerance = 0.05;       // flattening tolerance in device pixels
  std::int32_t fillRule = 0;     // 0 non-zero winding, others even-odd
  bool glyphBitmaps = true;
  std::int32_t glyphBitmapLimit = 1000000; // bytes; 0 stands for 1048576
};

// The calling thread's default record. Each thread starts from the start-up
// values, so what one thread's painting changes (the fill rule while a region
// renders) never reaches another's.
RasterParams& GetDefaultRasterParams();

struct CapEntry {
  std::int32_t kind = 0; // 0..13
  double scaleX = 1.0;
  double scaleY = 1.0;
};

class PenState {
public:
  // Cap entries: figure start and end, dash-piece start and end.
  static constexpr int kCapEntries = 4;

  PenState() = default;
  PenState(const PenState& other) { CopyFrom(other); }
  PenState& operator=(const PenState& other)
  {
    if (this != &other)
      CopyFrom(other);
    return *this;
  }
  ~PenState() = default;

  // Every field, the dash array as an array of its own; false (the pen then
  // without dashes) when that cannot be allocated.
  bool CopyFrom(const PenState& other);

  // Replaces the dash pattern. A null array or a count of 0 or less removes
  // it. A pattern no stroke could walk (a length that is negative or not
  // finite, or lengths summing to less than 1e-6) also leaves the pen without
  // dashes: true, as for a null array. False only when the array cannot be
  // allocated (the pen then has no dashes).
  bool SetDashes(const double* lengths, int count, double offset);

  const double* GetDashes() const { return dashes_.get(); }
  int GetDashCount() const { return dashCount_; }
  double GetDashOffset() const { return dashOffset_; }

  std::int32_t joinKind = 0; // 0 miter, 1 round, 2 bevel
  CapEntry caps[kCapEntries];
  double width = 1.0;
  bool deviceUnits = false;
  double miterLimit = 8.0;

private:
  std::unique_ptr<double[]> dashes_;
  int dashCount_ = 0;
  double dashOffset_ = 0.0;
};
