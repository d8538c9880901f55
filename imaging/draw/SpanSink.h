// What the rasterisers hand their spans to: a span painter, or a collector
// of runs. Spans come row by row, top to bottom; a span may reach one column
// beyond the rasteriser's own rectangle, so every sink clips.
#pragma once

#include <cstdint>

class SpanSink {
public:
  virtual ~SpanSink() = default;
  // count pixels from (x, y), all with one coverage (0..255).
  virtual void PaintSolidSpan(int x, int y, int coverage, int count) = 0;
  // count pixels from (x, y), one coverage byte each.
  virtual void PaintCoverageSpan(int x, int y, const std::uint8_t* coverage, int count) = 0;
};
