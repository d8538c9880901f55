// Brushes: a span painter receives the spans of a rasterised shape and
// writes them into the target image. For each span it asks its paint source
// (one colour, or a transformed image) for the brush pixels, scales their
// alpha by the span's coverage, the painter's opacity and up to two grey
// masks, and lays them over the target through a blend row operation.
//
// Opaque brushes at full coverage with the default blend are written
// straight into the target's row; solid colours at partial coverage go
// through the solid colour blend rows (Grey8, Bgr24 and premultiplied
// targets); everything else through a scratch row and the blend operation.
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/draw/SolidColorBlend.h"
#include "imaging/draw/SpanSink.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/ImageSampler.h"
#include "imaging/pixel/RowOperation.h"
#include "imaging/pixel/SampleHelpers.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class Image;

// What the drawing context hands a painter for one pass.
struct PainterParams {
  PainterParams() { MatrixSetIdentity(&brushMatrix); }

  Matrix3 brushMatrix; // user space to device
  RECT deviceRect{};
  RECT deviceClip{}; // spans outside it (or outside the target) paint nothing
  RECT viewport{};
  DRect maskRect{}; // where the context mask image lies
  SamplingOptions maskOptions{};
  Image* target = nullptr;
  Image* mask = nullptr;         // the context mask, or null
  RowOperation* blend = nullptr; // null: the default (over)
};

// Writes brush pixels for a run of a row.
class PaintSource {
public:
  PaintSource() = default;
  virtual ~PaintSource() = default;
  PaintSource(const PaintSource&) = delete;
  PaintSource& operator=(const PaintSource&) = delete;

  virtual bool Begin(const PainterParams& params) = 0;
  virtual bool End() = 0;
  // Every pixel it makes has alpha 255.
  virtual bool IsOpaque() const = 0;
  // count pixels from (destination.x, destination.y) into destination.row,
  // in destination.format.
  virtual void PaintRow(RowRecord& record) = 0;
};

class SolidBrush final : public PaintSource {
public:
  explicit SolidBrush(std::uint32_t color) : color_(color) {}

  bool Begin(const PainterParams& params) override;
  bool End() override;
  bool IsOpaque() const override { return (color_ >> 24) == 255; }
  void PaintRow(RowRecord& record) override;

  std::uint32_t GetColor() const { return color_; }

private:
  std::uint32_t color_;
  FillOperation fill_;
  SolidColorBlend blend_;
  RowProcessor processor_;
  PaletteIndexCache paletteCache_;
};

class ImageBrush final : public PaintSource {
public:
  ImageBrush() = default;
  ~ImageBrush() override;

  // Takes the image (its pixels shared, or copied with copy) and the matrix
  // from image pixels to user space (null: identity). A matrix that only
  // shrinks makes a smaller copy once, so that sampling never minifies.
  // False when the image cannot be had.
  bool Setup(Image& image, bool copy, const Matrix3* matrix, const SamplingOptions* options);

  // False when the image cannot be sampled or the combined matrix (params
  // matrix x brush matrix) cannot be inverted.
  bool Begin(const PainterParams& params) override;
  bool End() override;
  bool IsOpaque() const override;
  void PaintRow(RowRecord& record) override;

  const Image& GetImage() const { return *image_; }
  const Matrix3& GetMatrix() const { return matrix_; }

private:
  std::unique_ptr<Image> image_;
  Matrix3 matrix_{};
  SamplingOptions options_{};
  std::unique_ptr<ImageSampler> sampler_;
  Matrix3 inverse_{};
  std::uint32_t inverseKind_ = kMatrixKindUnknown;
};

class SpanPainter final : public SpanSink {
public:
  static constexpr std::int32_t kSolid = 1;
  static constexpr std::int32_t kImage = 6;

  SpanPainter(std::int32_t kind, std::unique_ptr<PaintSource> source);
  ~SpanPainter() override;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last release destroys the painter.
  void Release();

  // Starts a pass over params.target; spans must not be sent when it fails.
  bool Begin(const PainterParams& params);
  bool End();
  std::int32_t GetKind() const { return kind_; }
  // Applies from the next span on.
  void SetOpacity(std::uint8_t opacity) { opacity_ = opacity; }
  std::uint8_t GetOpacity() const { return opacity_; }
  // Replaces the mask brush: 0, or 102 when it cannot be made.
  int SetMaskImage(Image& image, bool copy, const Matrix3* matrix, const SamplingOptions* options);

  void PaintSolidSpan(int x, int y, int coverage, int count) override;
  void PaintCoverageSpan(int x, int y, const std::uint8_t* coverage, int count) override;
  bool GetDirectRows(DirectSpanRows* rows) override;

  PaintSource* GetSource() const { return source_.get(); }

private:
  // The run of a span inside the clip; false when nothing is left.
  bool ClipSpan(int x, int y, int count, int* start, int* length) const
  {
    if (!target_ || count <= 0 || y < clip_.top || y >= clip_.bottom)
      return false;
    const std::int64_t from = std::max<std::int64_t>(x, clip_.left);
    const std::int64_t to = std::min<std::int64_t>(std::int64_t{x} + count, clip_.right);
    if (to <= from)
      return false;
    *start = static_cast<int>(from);
    *length = static_cast<int>(to - from);
    return true;
  }
  // The target's row from x for count pixels, into side: addressed
  // directly where the target's rows lie in storage, else locked.
  bool LockTargetRow(RowSide& side, int x, int y, int count)
  {
    if (!origin_)
      return LockStoredRow(side, x, y, count);
    side.row = origin_ + static_cast<std::ptrdiff_t>(y) * stride_ + static_cast<std::ptrdiff_t>(x) * pixelBytes_;
    side.x = x;
    side.y = y;
    return true;
  }
  bool LockStoredRow(RowSide& side, int x, int y, int count);
  void ReleaseTargetRow(int y)
  {
    if (!origin_)
      ReleaseStoredRow(y);
  }
  void ReleaseStoredRow(int y);
  // Coverage spans of a solid colour go straight into rows in storage
  // (directRows_ is set whenever the target has them and no context mask).
  bool CoverageRowsDirect() const { return directRows_ && solidRows_ && !maskBrush_; }
  // The spans that do not go straight into the target's rows, kept out of
  // the span calls so that their direct paths stay short.
  [[gnu::noinline]] void PaintClippedSolidSpan(int start, int y, int coverage, int length);
  [[gnu::noinline]] void PaintClippedCoverageSpan(int start, int y, const std::uint8_t* cover, int length);
  // The ways through the scratch row, kept out of the span calls so that
  // their direct paths stay short.
  [[gnu::noinline]] void BlendSolidThroughScratch(int start, int y, unsigned coverage, int length);
  [[gnu::noinline]] void BlendCoverageThroughScratch(int start, int y, const std::uint8_t* cover, int length);
  // The scratch row laid over the target's run.
  void BlendScratch(int start, int y, int length);
  // Brush pixels of the run in the scratch row, its alpha scaled by the masks.
  void FillScratch(int x, int y, int count);
  void ApplyMask(ImageBrush& mask, int x, int y, int count);
  void Undo(bool maskBrushBegun, bool sourceBegun);
  // The colour of a solid painter's brush.
  std::uint32_t SolidColor() const;

  std::atomic<int> references_{1};
  std::int32_t kind_;
  std::unique_ptr<PaintSource> source_;
  std::unique_ptr<ImageBrush> maskBrush_;
  std::unique_ptr<ImageBrush> contextMask_;

  Image* target_ = nullptr;
  RECT clip_{};
  RowRecord record_;      // target row (destination) and scratch row (source)
  RowRecord paintRecord_; // for paint sources writing into a row
  RowOperation* blend_ = nullptr;
  RowProcessor blendProcessor_;
  SolidColorBlend solidBlend_;
  RowProcessor solidProcessor_;
  bool solidRows_ = false;
  bool directWrite_ = true;
  bool indexed_ = false;
  AlphaScaleRow alphaScale_ = nullptr;
  // Set for the pass: the target's pixel (0, 0) when its rows need no lock.
  std::uint8_t* origin_ = nullptr;
  // Set for the pass: rows addressed from origin_, with no context mask.
  bool directRows_ = false;
  std::ptrdiff_t stride_ = 0;
  int pixelBytes_ = 0;
  // Opaque solid colour over 32-bit pixels: the pixel's bytes as one word.
  FillWordsRow fillWords_ = nullptr;
  std::uint32_t fillWord_ = 0;
  // Opaque solid colour over Bgr24 pixels: sixteen of the pixel's bytes.
  FillTriplesRow fillTriples_ = nullptr;
  std::uint8_t fillTriple_[kTriplePatternBytes] = {};
  // Set whenever solidRows_ is: the blend row of coverage spans and its
  // colour, made ready once a pass.
  CoverageBlendRow coverageRow_ = nullptr;
  CoverageColor coverageColor_;
  std::uint8_t opacity_ = 255;
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::unique_ptr<std::uint8_t[]> maskRow_;
  int scratchWidth_ = 0;
  PaletteIndexCache paletteCache_;
  const RGBQUAD* registeredPalette_ = nullptr;
};

// Painters start with one reference; null when memory is short.
SpanPainter* NewSolidPainter(std::uint32_t color);
// Null also when the image cannot be had.
SpanPainter* NewImagePainter(Image& image, bool copy, const Matrix3* matrix, const SamplingOptions* options);
std::unique_ptr<ImageBrush> NewImageBrush(Image& image, bool copy, const Matrix3* matrix,
                                          const SamplingOptions* options);

// Drops a painter's reference on every way out.
struct SpanPainterReleaser {
  void operator()(SpanPainter* painter) const
  {
    if (painter)
      painter->Release();
  }
};

// The over operation painters blend with when the params name none; made
// once, never changed.
RowOperation* GetDefaultBlend();

// Sends an image's rows, from (x, y) and cut to the clip (null: none), to the
// sink as coverage spans, one byte a pixel whatever the depth: grey and
// 8-bit index values as stored, 1-bit pixels as 0 or 255, 4-bit ones times
// 17, the alpha of formats that have one, the luminance of Bgr24.
void FeedImageAsCoverage(SpanSink& sink, Image& image, int x, int y, const RECT* clip);
