// What the rasterisers hand their spans to: a span painter, or a collector
// of runs. Spans come row by row, top to bottom; a span may reach one column
// beyond the rasteriser's own rectangle, so every sink clips.
#pragma once

#include <cstddef>
#include <cstdint>

struct CoverageColor;

// A sink's rows of pixels in memory, with the rows it paints spans with: a
// renderer that makes many short spans a row may call these itself for the
// spans that lie inside the clip. Valid until the sink's pass ends or its
// opacity changes.
struct DirectSpanRows {
  std::uint8_t* origin = nullptr; // pixel (0, 0)
  std::ptrdiff_t stride = 0;
  int pixelBytes = 0;
  // The sink's clip: spans reaching outside it still go to the sink.
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  // A coverage span, as the sink would paint it.
  void (*coverageRow)(std::uint8_t* row, const CoverageColor& color, const std::uint8_t* coverage, unsigned opacity,
                      int count) = nullptr;
  const CoverageColor* color = nullptr;
  unsigned opacity = 255;
  // A fully covered span, as 32-bit words or as three-byte pixels; with
  // neither, such spans go to the sink.
  void (*fillWords)(std::uint8_t* row, std::uint32_t word, int count) = nullptr;
  std::uint32_t fillWord = 0;
  void (*fillTriples)(std::uint8_t* row, const std::uint8_t* pattern, int count) = nullptr;
  const std::uint8_t* fillPattern = nullptr;
};

class SpanSink {
public:
  virtual ~SpanSink() = default;
  // The rows spans may be written into directly; false when every span
  // must come through the calls below.
  virtual bool GetDirectRows(DirectSpanRows* /*rows*/) { return false; }
  // count pixels from (x, y), all with one coverage (0..255).
  virtual void PaintSolidSpan(int x, int y, int coverage, int count) = 0;
  // count pixels from (x, y), one coverage byte each.
  virtual void PaintCoverageSpan(int x, int y, const std::uint8_t* coverage, int count) = 0;
};
