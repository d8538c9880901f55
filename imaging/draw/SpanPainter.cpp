/*
 * Paints horizontal spans of a solid colour or an image into a target image, and turns an image's
 * pixels into coverage spans for a sink. A pass runs from Begin to End: Begin fixes the clip, the
 * blend, the brushes and the row functions for the target's format, and the span methods then rely
 * on those choices. A span is clipped, then goes one of three ways: straight into the target's
 * memory, into a locked row, or through a Bgra32 scratch row whose alpha takes masks, coverage and
 * opacity before the blend. The scratch and mask rows belong to the painter and are overwritten by
 * each span that uses them.
 */
#include "imaging/draw/SpanPainter.h"

#include "imaging/core/Image.h"
#include "imaging/draw/DrawAllocation.h"
#include "imaging/pixel/CompositeOperation.h"
#include "imaging/pixel/Resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace {

using PF = PixelFormat;

// Divides a product of two bytes by 255 without a division, to within rounding. 255 · c gives back
// exactly c, so full coverage or opacity changes nothing; 128 · 128 = 16384 gives (16384 + 64 +
// 128) >> 8 = 64.
inline unsigned Scale(unsigned v)
{
  return (v + (v >> 8) + 128) >> 8;
}

// Returns null on failure instead of throwing. A size of 0 still allocates one byte, so null means
// failure and nothing else.
std::unique_ptr<std::uint8_t[]> TryBytes(std::size_t n)
{
  if (ShouldFailAllocation())
    return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n ? n : 1]);
}

// A shrinking matrix without shear or perspective: the brush image is made
// smaller once rather than minified at every sample.
bool IsPositiveDownscale(const Matrix3& m)
{
  if (MatrixIsIdentity(&m))
    return false;
  const std::uint32_t kind = MatrixKind(&m);
  if (MatrixKindHasAny(kind,
                       kMatrixShearX | kMatrixShearY | kMatrixPerspectiveX | kMatrixPerspectiveY | kMatrixHomogeneous))
    return false;
  // One axis may stay at 1 while the other shrinks. Zero and negative scales are refused, since
  // they would give no size or a mirrored image.
  return m.m[0] > 0 && m.m[0] <= 1 && m.m[4] > 0 && m.m[4] <= 1;
}

// Never returns less than 1, so a tiny scale still leaves an image to sample: 3 · 0.1 rounds to 0
// and becomes 1.
int ShrunkSize(int size, double scale)
{
  const double v = std::rint(size * scale);
  return v >= 2 ? static_cast<int>(v) : 1;
}

// Packed rows find their first pixel from where the lock found it.
void PlaceRow(RowSide& side, std::uint8_t* row, int bitOffset, int column)
{
  side.row = row;
  side.x = column;
  const int bits = PF::GetBitsPerPixel(side.format);
  if (bits > 0 && bits < 8) {
    const int perByte = 8 / bits;
    // The lock's row pointer and pixel offset replace the column's own place in its byte. At 1 bit
    // per pixel, column 13 gives 13 - 5 + bitOffset, which is 13 again when the offset is 5.
    side.x = column - column % perByte + bitOffset;
  }
}

} // namespace

// One operation shared by all painters and built on first use, under call_once so that threads may
// race to it. Callers must not delete it.
RowOperation* GetDefaultBlend()
{
  static std::once_flag once;
  static std::unique_ptr<CompositeOperation> blend;
  std::call_once(once, [] { blend = std::make_unique<CompositeOperation>(kCompositeOver); });
  return blend.get();
}

// ---------------------------------------------------------------------------
// Solid colour

bool SolidBrush::Begin(const PainterParams& params)
{
  // The processor is bound to the target's own format here, once a pass. An indexed target gets
  // the palette index nearest the colour by the cached lookup, whatever the alpha; otherwise an
  // opaque colour is filled and a translucent one blended.
  Image& target = *params.target;
  RowRecord record;
  record.destination.Init(target, 0, 0);
  record.destination.width = target.GetWidth();
  record.destination.height = target.GetHeight();
  record.source.format = PF::None;
  if (PF::IsIndexed(record.destination.format)) {
    fill_.color = color_;
    fill_.paletteIndex = FindPaletteIndexCached(&paletteCache_, color_ & 255, (color_ >> 8) & 255, (color_ >> 16) & 255,
                                                record.destination.palette, record.destination.paletteCount);
    processor_.Bind(&fill_, record);
  } else if (IsOpaque()) {
    fill_.color = color_;
    fill_.paletteIndex = -1;
    processor_.Bind(&fill_, record);
  } else {
    blend_.color = color_;
    processor_.Bind(&blend_, record);
  }
  return true;
}

bool SolidBrush::End()
{
  processor_.Unbind();
  fill_.paletteIndex = -1;
  return true;
}

// Bgra32 rows get the colour written with its alpha and no blending. The painter's scratch row is
// Bgra32 whatever the target is, so it must not go through the processor, which is bound to the
// target's format.
void SolidBrush::PaintRow(RowRecord& record)
{
  if (record.destination.format == PF::Bgra32)
    FillRowBgra32(record.destination.row, color_, record.count);
  else
    processor_.Run(record);
}

// ---------------------------------------------------------------------------
// Image

ImageBrush::~ImageBrush() = default;

// Takes hold of the image in one of three ways: a shrunken copy, a full copy or shared pixels. A
// false return leaves the brush unfit for use, and NewImageBrush then drops it.
bool ImageBrush::Setup(Image& image, bool copy, const Matrix3* matrix, const SamplingOptions* options)
{
  options_ = *GetSamplingOptions(options);
  if (matrix)
    matrix_ = *matrix;
  else
    MatrixSetIdentity(&matrix_);
  if (!image.HasPixels())
    return false;
  image_.reset(TryNew<Image>());
  if (!image_)
    return false;

  if (IsPositiveDownscale(matrix_)) {
    const int width = ShrunkSize(image.GetWidth(), matrix_.m[0]);
    const int height = ShrunkSize(image.GetHeight(), matrix_.m[4]);
    // The whole-pixel size rarely matches the scale exactly, so the matrix keeps the remainder. A
    // width of 101 at 0.5 shrinks to 50 and leaves a scale of 0.5 · 101 / 50 = 1.01, so the brush
    // still covers 50.5 units.
    matrix_.m[0] *= static_cast<double>(image.GetWidth()) / width;
    matrix_.m[4] *= static_cast<double>(image.GetHeight()) / height;
    if (image_->CreateCompatible(width, height, image, kViewReadWrite, nullptr).GetCode() != 0)
      return false;
    ResizeOperation shrink(92, nullptr, nullptr, 0);
    return shrink.Run(*image_, image).GetCode() == 0;
  }
  const ErrorResult result = copy ? image_->CopyFrom(image) : image_->ShareFrom(image);
  return result.GetCode() == 0;
}

bool ImageBrush::Begin(const PainterParams& params)
{
  // Sampling walks from target pixels back to image pixels, so the combined matrix has to be
  // invertible; a singular one fails the pass.
  Matrix3 combined;
  MatrixMultiply(&combined, &params.brushMatrix, &matrix_);
  if (!MatrixInvert(&combined, &inverse_))
    return false;
  inverseKind_ = MatrixKind(&inverse_);
  PixelDescriptor descriptor;
  if (!image_ || !DescribeStorage(*image_, &descriptor))
    return false;
  sampler_.reset(TryNew<ImageSampler>(descriptor, &options_));
  if (!sampler_)
    return false;
  // Indexed pixels mean nothing without their palette, so a sampler that can't take it is dropped
  // and the pass fails.
  if (PF::IsIndexed(descriptor.format) && !sampler_->SetPalette(image_->GetPalette(), image_->GetPaletteCount())) {
    sampler_.reset();
    return false;
  }
  return true;
}

bool ImageBrush::End()
{
  sampler_.reset();
  return true;
}

// Judged by the storage format alone: an image with an alpha channel counts as translucent even if
// every pixel is opaque. The painter uses this to decide whether rows may be written without
// blending.
bool ImageBrush::IsOpaque() const
{
  return image_ && !PF::HasAlpha(image_->GetStorageFormat());
}

void ImageBrush::PaintRow(RowRecord& record)
{
  if (sampler_ && sampler_->SampleIntoRow(record, &inverse_, inverseKind_) == 0)
    return;
  // Nothing sampled: the run stays transparent rather than showing what the
  // row held.
  const int bits = PF::GetBitsPerPixel(record.destination.format);
  // Rows under 8 bits per pixel are left alone, because their first and last bytes can hold pixels
  // outside the run.
  if (bits >= 8)
    std::memset(record.destination.row, 0, static_cast<std::size_t>(record.count) * (bits / 8));
}

std::unique_ptr<ImageBrush> NewImageBrush(Image& image, bool copy, const Matrix3* matrix,
                                          const SamplingOptions* options)
{
  std::unique_ptr<ImageBrush> brush(TryNew<ImageBrush>());
  if (!brush || !brush->Setup(image, copy, matrix, options))
    return nullptr;
  return brush;
}

// ---------------------------------------------------------------------------
// Painter

SpanPainter::SpanPainter(std::int32_t kind, std::unique_ptr<PaintSource> source)
    : kind_(kind), source_(std::move(source))
{
}

// An open pass is closed first, so that the source is ended and the palette cache unregistered
// while both still exist.
SpanPainter::~SpanPainter()
{
  if (target_)
    End();
}

// fetch_sub returns the count before the decrement, so 1 marks the last reference. The acquire and
// release order makes other threads' earlier writes visible to the thread that deletes. The
// painter must therefore live on the heap, and the caller must not touch it afterwards.
void SpanPainter::Release()
{
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

// The new brush is finished before the old one is replaced, so a failure keeps the former mask.
// Call it between passes: a brush put in during one has no sampler until the next Begin, and its
// mask row would be all 0.
int SpanPainter::SetMaskImage(Image& image, bool copy, const Matrix3* matrix, const SamplingOptions* options)
{
  std::unique_ptr<ImageBrush> brush = NewImageBrush(image, copy, matrix, options);
  if (!brush)
    return kErrOutOfMemory;
  maskBrush_ = std::move(brush);
  return 0;
}

// Takes back a Begin that failed part way. The flags say which brushes had begun, so that End
// reaches just those; the rest returns to the state between passes.
void SpanPainter::Undo(bool maskBrushBegun, bool sourceBegun)
{
  if (maskBrushBegun)
    maskBrush_->End();
  if (sourceBegun)
    source_->End();
  if (registeredPalette_)
    UnregisterPaletteCache(&paletteCache_, registeredPalette_);
  registeredPalette_ = nullptr;
  blendProcessor_.Unbind();
  solidProcessor_.Unbind();
  target_ = nullptr;
  origin_ = nullptr;
  directRows_ = false;
  directWrite_ = true;
}

// Prepares everything the spans of a pass need. The order matters: the scratch row exists before
// the blend is bound to it, and the source has begun before its opacity is asked. Each failure
// after the palette is registered goes through Undo.
bool SpanPainter::Begin(const PainterParams& params)
{
  if (target_)
    End();
  Image* target = params.target;
  if (!target || !target->HasPixels() || !source_)
    return false;
  const int width = target->GetWidth();

  RECT bounds{0, 0, width, target->GetHeight()};
  // A device clip that misses the target gives an empty clip rather than a failed pass.
  if (!IntersectRects(&clip_, &bounds, &params.deviceClip))
    clip_ = RECT{0, 0, 0, 0};

  // Two records serve the pass: record_ blends the scratch row into the target, while paintRecord_
  // has no source and is for rows written in place.
  record_ = RowRecord{};
  record_.destination.Init(*target, 0, 0);
  record_.destination.width = width;
  record_.destination.height = target->GetHeight();
  record_.source.format = PF::Bgra32;
  record_.source.width = width;
  record_.source.height = 1;
  paintRecord_ = RowRecord{};
  paintRecord_.destination = record_.destination;
  paintRecord_.source.format = PF::None;

  const std::int32_t format = record_.destination.format;
  indexed_ = PF::IsIndexed(format);
  if (indexed_ && target->GetPalette()) {
    // The pointer is kept because End and Undo must unregister the same palette that was
    // registered here.
    registeredPalette_ = target->GetPalette();
    RegisterPaletteCache(&paletteCache_, registeredPalette_, target->GetPaletteCount());
  }

  blend_ = params.blend ? params.blend : GetDefaultBlend();
  // Writing without a blend needs both the default blend and an opaque source; the second
  // condition is applied once the source has begun.
  directWrite_ = params.blend == nullptr;

  const std::size_t bytes = static_cast<std::size_t>(width) * 4;
  // Both rows are as wide as the target, so a clipped span fits. They are kept from pass to pass
  // while the width stays the same: 640 pixels take 2560 scratch bytes and 640 mask bytes.
  if (!scratch_ || !maskRow_ || scratchWidth_ != width) {
    scratch_ = TryBytes(bytes);
    maskRow_ = TryBytes(static_cast<std::size_t>(width));
    scratchWidth_ = width;
  }
  if (!scratch_ || !maskRow_) {
    scratch_.reset();
    maskRow_.reset();
    Undo(false, false);
    return false;
  }
  record_.source.row = scratch_.get();
  blendProcessor_.Bind(blend_, record_);
  alphaScale_ = SelectAlphaScaleRow(PF::Bgra32);

  const bool maskBrushBegun = maskBrush_ && maskBrush_->Begin(params);
  if (maskBrush_ && !maskBrushBegun) {
    Undo(false, false);
    return false;
  }
  if (!source_->Begin(params)) {
    Undo(maskBrushBegun, false);
    return false;
  }
  if (!source_->IsOpaque())
    directWrite_ = false;

  // Solid colours at partial coverage blend in place, without a scratch row,
  // where the blend rows are the over operation of the target's format.
  solidRows_ = false;
  if (kind_ == kSolid && params.blend == nullptr &&
      (format == PF::Grey8 || format == PF::Bgr24 || format == PF::PremultipliedBgra32)) {
    // The cast relies on kSolid being paired with a SolidBrush, as NewSolidPainter does.
    solidBlend_.color = static_cast<SolidBrush*>(source_.get())->GetColor();
    solidProcessor_.Bind(&solidBlend_, paintRecord_);
    solidRows_ = true;
  }
  coverageRow_ = solidRows_ ? SelectCoverageBlendRow(format) : nullptr;
  if (solidRows_)
    coverageColor_ = MakeCoverageColor(solidBlend_.color, format);
  fillWords_ = nullptr;
  if (kind_ == kSolid && directWrite_ && (format == PF::Bgra32 || format == PF::PremultipliedBgra32)) {
    // One pixel written by the brush's own fill gives the word, so the
    // words row lays down exactly the bytes the brush would.
    std::uint8_t pixel[4];
    if (format == PF::Bgra32)
      FillRowBgra32(pixel, SolidColor(), 1);
    else
      FillRowPremultipliedBgra32(pixel, SolidColor(), 1);
    std::memcpy(&fillWord_, pixel, 4);
    fillWords_ = SelectFillWordsRow();
  }
  fillTriples_ = nullptr;
  if (kind_ == kSolid && directWrite_ && format == PF::Bgr24) {
    std::uint8_t pixel[3];
    FillRowBgr24(pixel, SolidColor(), 1);
    MakeTriplePattern(fillTriple_, pixel);
    fillTriples_ = SelectFillTriplesRow();
  }
  // A null origin means the target has no directly addressable rows, and each span then locks its
  // row.
  origin_ = target->GetDirectOrigin(&stride_);
  // This is 0 for packed formats, so it can address pixels only in formats of whole bytes.
  pixelBytes_ = PF::GetBitsPerPixel(format) / 8;

  contextMask_.reset();
  if (params.mask) {
    Image& mask = *params.mask;
    // Stretches the mask over its rectangle, then moves it there: a mask 100 wide over a rectangle
    // 200 wide is scaled by 2. Its pixels are shared, not copied.
    Matrix3 placement;
    MatrixSetIdentity(&placement);
    if (mask.GetWidth() > 0 && mask.GetHeight() > 0)
      MatrixScale(&placement, (params.maskRect.right - params.maskRect.left) / mask.GetWidth(),
                  (params.maskRect.bottom - params.maskRect.top) / mask.GetHeight());
    MatrixTranslate(&placement, params.maskRect.left, params.maskRect.top);
    contextMask_ = NewImageBrush(mask, false, &placement, &params.maskOptions);
    if (!contextMask_ || !contextMask_->Begin(params)) {
      contextMask_.reset();
      Undo(maskBrushBegun, true);
      return false;
    }
  }
  // Set last, since a non-null target_ marks an open pass. After a failed Begin it is null, so the
  // destructor does not end brushes that never began.
  target_ = target;
  // A context mask needs the scratch row, so it rules out direct rows for the whole pass.
  directRows_ = origin_ != nullptr && !contextMask_;
  return true;
}

// May be called with no pass open: the source is ended only if target_ is set, and the other steps
// do no harm when repeated.
bool SpanPainter::End()
{
  if (maskBrush_)
    maskBrush_->End();
  if (contextMask_) {
    contextMask_->End();
    contextMask_.reset();
  }
  if (target_)
    source_->End();
  if (registeredPalette_)
    UnregisterPaletteCache(&paletteCache_, registeredPalette_);
  registeredPalette_ = nullptr;
  target_ = nullptr;
  origin_ = nullptr;
  directRows_ = false;
  blendProcessor_.Unbind();
  solidProcessor_.Unbind();
  directWrite_ = true;
  return true;
}

// Valid only for a kSolid painter, as the source is cast without a check.
std::uint32_t SpanPainter::SolidColor() const
{
  return static_cast<const SolidBrush*>(source_.get())->GetColor();
}

// On success the row stays locked until ReleaseStoredRow is called with the same y. On failure
// there is nothing to release.
bool SpanPainter::LockStoredRow(RowSide& side, int x, int y, int count)
{
  std::uint8_t* row = nullptr;
  int bitOffset = 0;
  if (target_->LockRow(&row, y, x, count, &bitOffset).GetCode() != 0)
    return false;
  PlaceRow(side, row, bitOffset, x);
  side.y = y;
  return true;
}

void SpanPainter::ReleaseStoredRow(int y)
{
  target_->ReleaseRow(y);
}

// Has the mask brush paint its grey values into maskRow_, then multiplies them into the scratch
// alpha. The row carries the span's target position so that the mask is sampled in the right
// place. Alpha 255 under grey 128 becomes 128.
void SpanPainter::ApplyMask(ImageBrush& mask, int x, int y, int count)
{
  RowRecord grey;
  grey.destination.format = PF::Grey8;
  grey.destination.palette = GreyRampPalette;
  grey.destination.paletteCount = 256;
  grey.destination.row = maskRow_.get();
  grey.destination.x = x;
  grey.destination.y = y;
  grey.destination.width = record_.destination.width;
  grey.destination.height = record_.destination.height;
  grey.source.format = PF::None;
  grey.count = count;
  mask.PaintRow(grey);
  std::uint8_t* px = scratch_.get();
  const std::uint8_t* g = maskRow_.get();
  for (int i = 0; i < count; ++i)
    px[i * 4 + 3] = static_cast<std::uint8_t>(Scale(px[i * 4 + 3] * g[i]));
}

// Leaves the span's colours in the scratch row with the masks already in their alpha. The pixel
// for column x lies at the row's first byte, while x and y stay target coordinates for the
// brushes. The span must already be clipped, as the row holds just one target width.
void SpanPainter::FillScratch(int x, int y, int count)
{
  RowRecord scratch;
  scratch.destination.format = PF::Bgra32;
  scratch.destination.row = scratch_.get();
  scratch.destination.x = x;
  scratch.destination.y = y;
  scratch.destination.width = record_.destination.width;
  scratch.destination.height = record_.destination.height;
  scratch.source.format = PF::None;
  scratch.count = count;
  source_->PaintRow(scratch);
  // Both masks may apply, one after the other, so their values multiply.
  if (maskBrush_)
    ApplyMask(*maskBrush_, x, y, count);
  if (contextMask_)
    ApplyMask(*contextMask_, x, y, count);
}

void SpanPainter::PaintSolidSpan(int x, int y, int coverage, int count)
{
  int start = 0;
  int length = 0;
  if (!ClipSpan(x, y, count, &start, &length))
    return;
  // The inside of an opaque solid fill: straight into the row.
  if (coverage >= 255 && directRows_ && opacity_ == 255 && !maskBrush_) {
    // Widened before multiplying, so large images don't overflow an int. With a stride of 1920 in
    // Bgr24, row 10 and column 5 lie 19200 + 15 bytes from the origin.
    std::uint8_t* row =
        origin_ + static_cast<std::ptrdiff_t>(y) * stride_ + static_cast<std::ptrdiff_t>(start) * pixelBytes_;
    if (fillWords_) {
      fillWords_(row, fillWord_, length);
      return;
    }
    if (fillTriples_) {
      fillTriples_(row, fillTriple_, length);
      return;
    }
  }
  PaintClippedSolidSpan(start, y, coverage, length);
}

// Takes a span already clipped and picks the cheapest way that gives the right pixels: a plain
// fill at full coverage, an in-place blend for solid colours, or the scratch row.
void SpanPainter::PaintClippedSolidSpan(int start, int y, int coverage, int length)
{
  unsigned c = static_cast<unsigned>(std::clamp(coverage, 0, 255));
  // Coverage and opacity become one factor: 128 at opacity 128 gives 64.
  if (opacity_ != 255)
    c = Scale(c * opacity_);
  // Tested before the indexed step below, so a span without coverage is not raised to full there.
  if (c == 0)
    return;
  // Indexed images take no partial coverage.
  if (indexed_)
    c = 255;
  const bool masked = maskBrush_ || contextMask_;

  const bool direct = c == 255 && directWrite_;
  if (!masked && (direct || solidRows_)) {
    RowRecord& r = paintRecord_;
    if (!LockTargetRow(r.destination, start, y, length))
      return;
    r.count = length;
    if (direct && fillWords_) {
      fillWords_(r.destination.row, fillWord_, length);
    } else if (direct && fillTriples_) {
      fillTriples_(r.destination.row, fillTriple_, length);
    } else if (direct) {
      source_->PaintRow(r);
    } else {
      const std::uint32_t color = SolidColor();
      // Coverage goes into the colour's alpha alone: alpha 200 at coverage 128 gives 100. The
      // blend reads its colour at each row, so the processor needs no new Bind.
      solidBlend_.color = (color & 0xFFFFFFu) | Scale((color >> 24) * c) << 24;
      solidProcessor_.Run(r);
    }
    ReleaseTargetRow(y);
    return;
  }

  BlendSolidThroughScratch(start, y, c, length);
}

void SpanPainter::BlendSolidThroughScratch(int start, int y, unsigned coverage, int length)
{
  FillScratch(start, y, length);
  if (coverage < 255)
    alphaScale_(scratch_.get(), length, static_cast<int>(coverage));
  BlendScratch(start, y, length);
}

// Blends the scratch row's first length pixels into the target with the pass's blend. If the row
// can't be locked the span is dropped.
void SpanPainter::BlendScratch(int start, int y, int length)
{
  if (!LockTargetRow(record_.destination, start, y, length))
    return;
  record_.source.x = start;
  record_.source.y = y;
  record_.count = length;
  blendProcessor_.Run(record_);
  ReleaseTargetRow(y);
}

void SpanPainter::PaintCoverageSpan(int x, int y, const std::uint8_t* coverage, int count)
{
  int start = 0;
  int length = 0;
  if (!ClipSpan(x, y, count, &start, &length))
    return;
  // coverage[0] belongs to column x, so the columns clipped off the left are skipped here too: a
  // span at -3 clipped to 0 starts at coverage[3].
  const std::uint8_t* cover = coverage + (start - x);
  // The edges of a shape come as many short spans: the row is addressed
  // here, with the colour made ready once a pass.
  if (CoverageRowsDirect()) {
    std::uint8_t* row =
        origin_ + static_cast<std::ptrdiff_t>(y) * stride_ + static_cast<std::ptrdiff_t>(start) * pixelBytes_;
    // A shape's edge in the next row mostly lies near this one, and that
    // row's first touch would otherwise wait on memory.
    if (y + 1 < clip_.bottom)
      __builtin_prefetch(row + stride_, 1);
    // Opacity is passed on unscaled, because the coverage row multiplies it in itself.
    coverageRow_(row, coverageColor_, cover, opacity_, length);
    return;
  }
  PaintClippedCoverageSpan(start, y, cover, length);
}

// Lets a caller write spans itself without a call per span. It must clip to the given bounds. The
// colour points into this painter, so the rows hold only until the pass ends. On false, *rows is
// left as it was.
bool SpanPainter::GetDirectRows(DirectSpanRows* rows)
{
  // The cases PaintCoverageSpan and PaintSolidSpan write straight into the
  // target's rows.
  if (!CoverageRowsDirect())
    return false;
  *rows = DirectSpanRows{};
  rows->origin = origin_;
  rows->stride = stride_;
  rows->pixelBytes = pixelBytes_;
  rows->left = clip_.left;
  rows->top = clip_.top;
  rows->right = clip_.right;
  rows->bottom = clip_.bottom;
  rows->coverageRow = coverageRow_;
  rows->color = &coverageColor_;
  rows->opacity = opacity_;
  // The fill rows write the colour whole, so they are offered at full opacity only; otherwise
  // their fields keep their defaults.
  if (opacity_ == 255) {
    rows->fillWords = fillWords_;
    rows->fillWord = fillWord_;
    rows->fillTriples = fillTriples_;
    rows->fillPattern = fillTriple_;
  }
  return true;
}

void SpanPainter::PaintClippedCoverageSpan(int start, int y, const std::uint8_t* cover, int length)
{
  // Rows in storage took the direct way; these are locked one at a time.
  if (solidRows_ && !maskBrush_ && !contextMask_) {
    if (!LockStoredRow(paintRecord_.destination, start, y, length))
      return;
    coverageRow_(paintRecord_.destination.row, coverageColor_, cover, opacity_, length);
    ReleaseStoredRow(y);
    return;
  }
  BlendCoverageThroughScratch(start, y, cover, length);
}

// Scales each pixel's alpha by its own coverage and the opacity: cover 128 at opacity 128 gives
// 64, and an alpha of 200 then becomes 50. The colour channels stay as they are, since the scratch
// row's alpha is not premultiplied.
void SpanPainter::BlendCoverageThroughScratch(int start, int y, const std::uint8_t* cover, int length)
{
  FillScratch(start, y, length);
  std::uint8_t* px = scratch_.get();
  for (int i = 0; i < length; ++i) {
    unsigned c = cover[i];
    if (opacity_ != 255)
      c = Scale(c * opacity_);
    px[i * 4 + 3] = static_cast<std::uint8_t>(Scale(px[i * 4 + 3] * c));
  }
  BlendScratch(start, y, length);
}

// Returns null if either the brush or the painter can't be allocated; the brush is freed in both
// cases.
SpanPainter* NewSolidPainter(std::uint32_t color)
{
  std::unique_ptr<PaintSource> brush(TryNew<SolidBrush>(color));
  if (!brush)
    return nullptr;
  return TryNew<SpanPainter>(SpanPainter::kSolid, std::move(brush));
}

SpanPainter* NewImagePainter(Image& image, bool copy, const Matrix3* matrix, const SamplingOptions* options)
{
  std::unique_ptr<PaintSource> brush = NewImageBrush(image, copy, matrix, options);
  if (!brush)
    return nullptr;
  return TryNew<SpanPainter>(SpanPainter::kImage, std::move(brush));
}

// ---------------------------------------------------------------------------
// Images as coverage

namespace {

// Writes one coverage byte per pixel. Palettes are not consulted: an index itself serves as the
// coverage. bitOffset counts pixels, not bits, and matters to the packed formats alone.
void CoverageOfRow(std::uint8_t* out, const std::uint8_t* row, int bitOffset, int count, std::int32_t format)
{
  switch (format) {
  case PF::Indexed1:
    for (int i = 0; i < count; ++i) {
      const int bit = bitOffset + i;
      // The leftmost pixel is the top bit: offset 10 reads byte 1 shifted right by 5.
      out[i] = (row[bit >> 3] >> (7 - (bit & 7))) & 1 ? 255 : 0;
    }
    break;
  case PF::Indexed4:
    for (int i = 0; i < count; ++i) {
      const int nibble = bitOffset + i;
      // The even pixel is the high nibble. Times 17 spreads 0 to 15 over 0 to 255: 8 gives 136 and
      // 15 gives 255.
      out[i] = static_cast<std::uint8_t>(((row[nibble >> 1] >> ((nibble & 1) ? 0 : 4)) & 15) * 17);
    }
    break;
  case PF::GreyAlpha16:
  case PF::IndexedAlpha16:
    for (int i = 0; i < count; ++i)
      out[i] = row[i * 2 + 1];
    break;
  case PF::Bgr24:
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* p = row + std::ptrdiff_t{i} * 3;
      // The weights add up to 256, so white gives exactly 255 and grey keeps its value.
      out[i] = static_cast<std::uint8_t>((77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8);
    }
    break;
  case PF::Bgra32:
  case PF::PremultipliedBgra32:
    for (int i = 0; i < count; ++i)
      out[i] = row[i * 4 + 3];
    break;
  default: // Grey8, Indexed8
    std::memcpy(out, row, static_cast<std::size_t>(count));
    break;
  }
}

} // namespace

// Sends the image, placed with its top left corner at x, y, to the sink one row at a time from top
// to bottom. Without pixels, overlap or memory for the row, the sink gets nothing.
void FeedImageAsCoverage(SpanSink& sink, Image& image, int x, int y, const RECT* clip)
{
  if (!image.HasPixels())
    return;
  const std::int32_t format = image.GetViewFormat();
  if (PF::GetBitsPerPixel(format) <= 0)
    return;
  // Summed in 64 bits and capped, so an image placed near the largest coordinate is cut short
  // instead of wrapping to a negative edge.
  const RECT placed{x, y, static_cast<LONG>(std::min<std::int64_t>(std::int64_t{x} + image.GetWidth(), INT32_MAX)),
                    static_cast<LONG>(std::min<std::int64_t>(std::int64_t{y} + image.GetHeight(), INT32_MAX))};
  RECT area;
  if (!IntersectRects(&area, &placed, clip))
    return;
  const int count = area.right - area.left;
  if (count <= 0 || area.bottom <= area.top)
    return;
  std::unique_ptr<std::uint8_t[]> coverage = TryBytes(static_cast<std::size_t>(count));
  if (!coverage)
    return;
  for (int row = area.top; row < area.bottom; ++row) {
    std::uint8_t* bytes = nullptr;
    int bitOffset = 0;
    // Takes the row and column back to image coordinates: with the image at 10, 20, target row 22
    // from column 15 is image row 2 from column 5. A row that can't be locked is skipped and the
    // rest still go out.
    if (image.LockRow(&bytes, row - y, area.left - x, count, &bitOffset).GetCode() != 0)
      continue;
    CoverageOfRow(coverage.get(), bytes, bitOffset, count, format);
    // Released before the sink runs, which is possible because the sink reads the coverage copy
    // and not the image's bytes.
    image.ReleaseRow(row - y);
    sink.PaintCoverageSpan(area.left, row, coverage.get(), count);
  }
}
