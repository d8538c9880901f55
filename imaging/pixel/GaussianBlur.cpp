#include "imaging/pixel/GaussianBlur.h"

#include "imaging/core/Geometry.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/Convolution.h"
#include "imaging/pixel/KernelWindow.h"
#include "imaging/pixel/RowOperation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace {

// From this deviation on, three box passes cost less than the kernel and
// look the same.
constexpr double kBoxFromSigma = 10.0;
constexpr ChannelSelector kAllChannels = 6;

bool IsValidSigma(double sigma)
{
  return sigma >= 0.0 && std::isfinite(sigma);
}

// sigma + 0.5 rounded to the nearest integer, ties to even, held to the
// range whose sums fit 32 bits.
int BoxRadius(double sigma)
{
  const double value = sigma + 0.5;
  if (!(value > 0.0))
    return 0;
  if (value >= kMaxBoxRadius)
    return kMaxBoxRadius;
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
    whole += 1.0;
  return static_cast<int>(whole);
}

int LastPassRadius(int radius)
{
  return 2 * radius / 3;
}

bool IsEmpty(const RECT& rect)
{
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

// The rectangle to produce, cut to the source so that every row and column of
// it can be read; null or empty (also once cut) means the whole source.
RECT WorkRect(const Image& source, const RECT* rect)
{
  RECT clipped{0, 0, 0, 0};
  if (rect && !IsEmpty(*rect))
    ClipRectToImage(&clipped, source, rect);
  RECT work;
  RectOrImageBounds(&work, source, IsEmpty(clipped) ? nullptr : &clipped);
  return work;
}

// The part of the rectangle's neighbourhood an earlier pass must produce so
// that a later one reading dx, dy pixels around it finds blurred values
// there. Clamped and reflected reads stay inside the grown rectangle; wrapped
// reads come from the far side, so they need the whole image.
RECT GrowWorkRect(const Image& source, const RECT& work, int dx, int dy, int edgeMode)
{
  const RECT whole{0, 0, source.GetWidth(), source.GetHeight()};
  if (edgeMode == kEdgeWrap)
    return whole;
  const auto grow = [](int value, int by) {
    return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(value) + by, -0x7FFFFFFF, 0x7FFFFFFF));
  };
  const RECT grown{grow(work.left, -dx), grow(work.top, -dy), grow(work.right, dx), grow(work.bottom, dy)};
  RECT out;
  IntersectRects(&out, &whole, &grown);
  return out;
}

// total / area for 0 <= total <= 255 area, exactly, by a multiply and a
// shift: with 2^shift >= 255 area^2 the rounding of the multiplier never
// reaches the next integer. Needs 255 area < 2^31, where the multiplier
// (at most 510 area) fits 32 bits.
class AreaDivider {
public:
  explicit AreaDivider(std::uint32_t area)
  {
    const std::uint64_t needed = 255u * static_cast<std::uint64_t>(area) * area;
    while ((std::uint64_t{1} << shift_) < needed)
      ++shift_;
    multiplier_ = static_cast<std::uint32_t>(((std::uint64_t{1} << shift_) + area - 1) / area);
  }

  void Divide(std::uint8_t* out, const std::int32_t* totals, int count) const
  {
    const std::uint64_t multiplier = multiplier_;
    const int shift = shift_;
    for (int i = 0; i < count; ++i)
      out[i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(totals[i]) * multiplier) >> shift);
  }

private:
  std::uint32_t multiplier_ = 0;
  int shift_ = 0;
};

// Boxes whose sums could pass 2^31 (radii around 1450 and up) keep their
// totals in 64 bits and divide plainly.
class WideAreaDivider {
public:
  explicit WideAreaDivider(std::int64_t area) : area_(area) {}

  void Divide(std::uint8_t* out, const std::int64_t* totals, int count) const
  {
    for (int i = 0; i < count; ++i)
      out[i] = static_cast<std::uint8_t>(totals[i] / area_);
  }

private:
  std::int64_t area_;
};

template <class Total> void AddRow(Total* totals, const std::int32_t* row, int count)
{
  for (int i = 0; i < count; ++i)
    totals[i] += row[i];
}

template <class Total> void SubtractRow(Total* totals, const std::int32_t* row, int count)
{
  for (int i = 0; i < count; ++i)
    totals[i] -= row[i];
}

template <class T> std::unique_ptr<T[]> TryAllocateArray(std::size_t count)
{
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// The running-sum pass over an attached window. Per channel a ring of
// window-height rows of horizontal sums (the rectangle's columns only) and
// their column totals: each new row adds its sums and the row that left
// subtracts its own, so the cost per pixel does not depend on the radius.
template <class Total, class Divider>
int RunBoxPass(Image& destination, KernelWindow& window, const RECT& work, int radiusX, int radiusY,
               const Divider& divider, ProgressContext* progress)
{
  const int width = work.right - work.left;
  const int channels = window.GetChannelCount();
  const int height = 2 * radiusY + 1;
  const std::size_t ringRow = static_cast<std::size_t>(width);
  const std::size_t ringSize = ringRow * static_cast<std::size_t>(height);
  if (ringSize / static_cast<std::size_t>(height) != ringRow ||
      ringSize > std::numeric_limits<std::size_t>::max() / sizeof(std::int32_t) / static_cast<std::size_t>(channels))
    return kErrOutOfMemory;
  std::unique_ptr<std::int32_t[]> rings = TryAllocateArray<std::int32_t>(ringSize * static_cast<std::size_t>(channels));
  std::unique_ptr<Total[]> totals = TryAllocateArray<Total>(ringRow * static_cast<std::size_t>(channels));
  std::unique_ptr<std::uint8_t[]> bytes = TryAllocateArray<std::uint8_t>(ringRow);
  if (!rings || !totals || !bytes)
    return kErrOutOfMemory;
  const auto ring = [&](int channel, int index) {
    return rings.get() +
           (static_cast<std::size_t>(channel) * static_cast<std::size_t>(height) + static_cast<std::size_t>(index)) *
               ringRow;
  };
  const auto total = [&](int channel) { return totals.get() + static_cast<std::size_t>(channel) * ringRow; };

  // Sample k of a window row is image column k - radius x, so the sums of
  // the rectangle's columns start at sample `left`.
  const auto windowRow = [&](int index) {
    return static_cast<const std::int32_t*>(window.GetSamples(work.left, index));
  };
  for (int c = 0; c < channels; ++c) {
    window.SelectChannel(c);
    Total* t = total(c);
    for (int x = 0; x < width; ++x)
      t[x] = 0;
    for (int i = 0; i < height; ++i) {
      BoxRowSums(ring(c, i), windowRow(i), width, radiusX);
      AddRow(t, ring(c, i), width);
    }
  }

  ChannelInsertOperation insert(0, kChannelAlpha);
  RowRecord record;
  record.destination.Init(destination, work.left, work.top);
  // Premultiplied sums are premultiplied averages: they go in as the Bgra32
  // bytes they are, not as straight colour to be multiplied by alpha again.
  if (record.destination.format == PixelFormat::PremultipliedBgra32)
    record.destination.format = PixelFormat::Bgra32;
  record.destination.width = destination.GetWidth();
  record.destination.height = destination.GetHeight();
  record.source.format = PixelFormat::Grey8;
  record.source.palette = GreyRampPalette;
  record.source.row = bytes.get();
  record.source.x = work.left;
  record.source.width = width;
  record.source.height = 1;
  record.count = width;
  RowProcessor processor(&insert, record, kRowVariantPreferMmx, 0);

  if (progress)
    progress->SetRange(channels * (work.bottom - work.top));
  int oldest = 0;
  for (int y = 0;; ++y) {
    if (y >= work.top) {
      std::uint8_t* row = nullptr;
      if (const std::uint32_t code = destination.LockRow(&row, y, work.left, width).GetCode())
        return static_cast<int>(code);
      record.destination.row = row;
      record.destination.y = y;
      for (int c = 0; c < channels; ++c) {
        if (progress && progress->SetPosition((y - work.top) * channels + c) != 0) {
          destination.ReleaseRow(y);
          return kErrCancelled;
        }
        window.SelectChannel(c);
        divider.Divide(bytes.get(), total(c), width);
        insert.flag = 1;
        insert.channel = window.GetChannelId();
        processor.Run(record);
      }
      destination.ReleaseRow(y);
    }
    // Rows below the rectangle would only be summed, never written.
    if (y + 1 >= work.bottom || !window.Advance())
      break;
    for (int c = 0; c < channels; ++c) {
      window.SelectChannel(c);
      std::int32_t* leaving = ring(c, oldest);
      SubtractRow(total(c), leaving, width);
      BoxRowSums(leaving, windowRow(height - 1), width, radiusX);
      AddRow(total(c), leaving, width);
    }
    oldest = oldest + 1 == height ? 0 : oldest + 1;
  }
  return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Kernels and planning

int GaussianRadius(double sigma)
{
  const double radius = std::ceil(2.5 * sigma);
  if (std::isnan(radius))
    return 0;
  return static_cast<int>(std::clamp(radius, -static_cast<double>(kMaxBoxRadius), static_cast<double>(kMaxBoxRadius)));
}

void BuildGaussianKernel(double* values, int width, int height, double sigmaX, double sigmaY)
{
  const int cx = width / 2;
  const int cy = height / 2;
  double sum = 0.0;
  double* value = values;
  for (int y = 0; y < height; ++y) {
    const double dy = (y - cy) / sigmaY;
    for (int x = 0; x < width; ++x, ++value) {
      const double dx = (x - cx) / sigmaX;
      *value = std::exp(-0.5 * (dx * dx + dy * dy));
      sum += *value;
    }
  }
  const double scale = 1.0 / sum;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i)
    values[i] *= scale;
}

// The one-dimensional Gaussian is the square root of the diagonal of the
// two-dimensional one with equal deviations; computing it directly spares a
// count x count table.
void BuildGaussianKernel1D(double* values, int count, double sigma)
{
  const int centre = count / 2;
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const double d = (i - centre) / sigma;
    values[i] = std::exp(-0.5 * d * d);
    sum += values[i];
  }
  const double scale = 1.0 / sum;
  for (int i = 0; i < count; ++i)
    values[i] *= scale;
}

GaussianBlurPlan PlanGaussianBlur(double sigmaX, double sigmaY)
{
  GaussianBlurPlan plan;
  plan.box = !(sigmaX < kBoxFromSigma && sigmaY < kBoxFromSigma);
  plan.copy = std::fabs(sigmaX * sigmaY) < 1e-6;
  plan.separable = !plan.copy && std::fabs(sigmaX - sigmaY) < 1e-6;
  if (!plan.copy) {
    plan.kernelWidth = 2 * GaussianRadius(sigmaX) + 1;
    plan.kernelHeight = plan.separable ? plan.kernelWidth : 2 * GaussianRadius(sigmaY) + 1;
  }
  plan.radiusX = BoxRadius(sigmaX);
  plan.radiusY = BoxRadius(sigmaY);
  plan.lastRadiusX = LastPassRadius(plan.radiusX);
  plan.lastRadiusY = LastPassRadius(plan.radiusY);
  return plan;
}

// ---------------------------------------------------------------------------
// The Gaussian path

int GaussianBlur(Image& destination, Image& source, double sigmaX, double sigmaY, double tolerance, const RECT* rect,
                 ProgressContext* progress)
{
  if (PixelFormat::IsIndexed(source.GetViewFormat()) || !IsValidSigma(sigmaX) || !IsValidSigma(sigmaY))
    return kErrInvalidArgument;
  const GaussianBlurPlan plan = PlanGaussianBlur(sigmaX, sigmaY);
  if (plan.copy)
    return static_cast<int>(destination.CopyFrom(source).GetCode());

  // Weights summing to 128 over a divisor of 128 let the preparation keep
  // them as integers wherever the tolerance allows.
  const std::size_t count =
      plan.separable ? static_cast<std::size_t>(plan.kernelWidth)
                     : static_cast<std::size_t>(plan.kernelWidth) * static_cast<std::size_t>(plan.kernelHeight);
  std::unique_ptr<double[]> values = TryAllocateArray<double>(count);
  if (!values)
    return kErrOutOfMemory;
  if (plan.separable)
    BuildGaussianKernel1D(values.get(), plan.kernelWidth, sigmaX);
  else
    BuildGaussianKernel(values.get(), plan.kernelWidth, plan.kernelHeight, sigmaX, sigmaY);
  for (std::size_t i = 0; i < count; ++i)
    values[i] *= 128.0;

  if (plan.separable)
    return ConvolveImageSeparable(destination, source, values.get(), plan.kernelWidth, 128.0, 0.0, tolerance,
                                  kEdgeClamp, 0, kAllChannels, rect, progress);
  return ConvolveImage(destination, source, values.get(), plan.kernelWidth, plan.kernelHeight, 128.0,
                       plan.kernelWidth / 2, plan.kernelHeight / 2, 0.0, tolerance, kEdgeClamp, 0, kAllChannels, rect,
                       progress);
}

// ---------------------------------------------------------------------------
// The box path

// The differences are taken first, in a loop the compiler vectorises, so that
// the running sum that cannot be vectorised is one add per sample.
void BoxRowSums(std::int32_t* out, const std::int32_t* in, int count, int radius)
{
  if (count <= 0)
    return;
  const int span = 2 * radius + 1;
  std::int32_t sum = 0;
  for (int k = 0; k < span; ++k)
    sum += in[k];
  for (int i = 1; i < count; ++i)
    out[i] = in[i - 1 + span] - in[i - 1];
  out[0] = sum;
  for (int i = 1; i < count; ++i)
    out[i] += out[i - 1];
}

namespace {

// Clamped and constant edges read every row before the pass writes it, so a
// pass may write into its own source; wrapped and reflected edges read rows
// again after they were written.
bool CanRunInPlace(int edgeMode)
{
  return edgeMode != kEdgeWrap && edgeMode != kEdgeMirror;
}

// Whether inserting the selected channels rewrites every byte of the
// rectangle without reading it.
bool WritesWholePixels(std::int32_t format, const KernelWindow& window)
{
  return window.GetChannelCount() == PixelFormat::GetChannelCount(format);
}

// BoxBlurPass. A scratch destination is one whose rectangle nobody reads
// unless the pass completes, so it needs no copy of the source first.
int RunBoxBlurPass(Image& destination, Image& source, int radiusX, int radiusY, int edgeMode, std::uint32_t borderColor,
                   ChannelSelector selector, const RECT* rect, ProgressContext* progress, bool scratch)
{
  if (!source.HasPixels() || PixelFormat::IsIndexed(source.GetViewFormat()) || radiusX < 0 || radiusY < 0 ||
      radiusX > kMaxBoxRadius || radiusY > kMaxBoxRadius)
    return kErrInvalidArgument;

  Image copy;
  Image* from = &source;
  const bool inPlace = &destination == &source;
  if (inPlace && !CanRunInPlace(edgeMode)) {
    if (const std::uint32_t code = copy.CopyFrom(source).GetCode())
      return static_cast<int>(code);
    from = &copy;
  }

  const RECT work = WorkRect(*from, rect);
  if (destination.GetWidth() != from->GetWidth() || destination.GetHeight() != from->GetHeight() ||
      destination.GetViewFormat() != from->GetViewFormat()) {
    destination.Clear();
    if (const std::uint32_t code = destination.CreateLike(*from, kViewReadWrite, nullptr).GetCode())
      return static_cast<int>(code);
  }

  KernelWindow window(kSampleInt32, 2 * radiusX + 1, 2 * radiusY + 1, radiusX, radiusY, edgeMode, borderColor);
  if (!window.Attach(*from, selector))
    return kErrOutOfMemory;
  // Channels left out keep the source's values, as do the rows a stop
  // leaves unwritten.
  if (!inPlace && !(scratch && WritesWholePixels(from->GetViewFormat(), window)) &&
      !CopyImageRect(destination, &work, *from, &work))
    return kErrInvalidArgument;

  const std::int64_t area = (2 * static_cast<std::int64_t>(radiusX) + 1) * (2 * static_cast<std::int64_t>(radiusY) + 1);
  if (area * 255 <= std::numeric_limits<std::int32_t>::max())
    return RunBoxPass<std::int32_t>(destination, window, work, radiusX, radiusY,
                                    AreaDivider(static_cast<std::uint32_t>(area)), progress);
  return RunBoxPass<std::int64_t>(destination, window, work, radiusX, radiusY, WideAreaDivider(area), progress);
}

} // namespace

int BoxBlurPass(Image& destination, Image& source, int radiusX, int radiusY, int edgeMode, std::uint32_t borderColor,
                ChannelSelector selector, const RECT* rect, ProgressContext* progress)
{
  return RunBoxBlurPass(destination, source, radiusX, radiusY, edgeMode, borderColor, selector, rect, progress, false);
}

namespace {

// BoxBlur3, telling whether the last pass, the only one that writes the
// destination, was reached.
int RunBoxBlur3(Image& destination, Image& source, int radiusX, int radiusY, int edgeMode, std::uint32_t borderColor,
                ChannelSelector selector, const RECT* rect, ProgressContext* progress, bool* lastPassRun)
{
  *lastPassRun = false;
  if (!source.HasPixels())
    return kErrInvalidArgument;
  const int lastX = LastPassRadius(radiusX);
  const int lastY = LastPassRadius(radiusY);
  const RECT work = WorkRect(source, rect);
  const RECT second = GrowWorkRect(source, work, lastX, lastY, edgeMode);
  const RECT first = GrowWorkRect(source, second, radiusX, radiusY, edgeMode);

  // The second pass runs in the first one's image where the edges allow it.
  ProgressContext steps(progress);
  steps.SetStepCount(3);
  Image scratch;
  int code = RunBoxBlurPass(scratch, source, radiusX, radiusY, edgeMode, borderColor, selector, &first, &steps, true);
  if (code == 0) {
    steps.SetStep(1);
    code = RunBoxBlurPass(scratch, scratch, radiusX, radiusY, edgeMode, borderColor, selector, &second, &steps, true);
  }
  if (code == 0) {
    steps.SetStep(2);
    *lastPassRun = true;
    code = RunBoxBlurPass(destination, scratch, lastX, lastY, edgeMode, borderColor, selector, &work, &steps, false);
  }
  return code;
}

} // namespace

int BoxBlur3(Image& destination, Image& source, int radiusX, int radiusY, int edgeMode, std::uint32_t borderColor,
             ChannelSelector selector, const RECT* rect, ProgressContext* progress)
{
  bool lastPassRun = false;
  return RunBoxBlur3(destination, source, radiusX, radiusY, edgeMode, borderColor, selector, rect, progress,
                     &lastPassRun);
}

// ---------------------------------------------------------------------------
// The operation

GaussianBlurOperation::GaussianBlurOperation(double sigmaX, double sigmaY, double tolerance)
    : ImageOperation(kGaussianBlurOperationId), sigmaX_(sigmaX), sigmaY_(std::fabs(sigmaY) < 1e-6 ? sigmaX : sigmaY),
      tolerance_(tolerance)
{
}

GaussianBlurOperation::~GaussianBlurOperation() = default;

bool GaussianBlurOperation::MapBounds(DRect* out, const DRect* in, const double* scale) const
{
  const double rx = GaussianRadius(sigmaX_) + 1.0;
  const double ry = GaussianRadius(sigmaY_) + 1.0;
  DRect margins{-rx, -ry, rx, ry};
  ScaleDRect(&margins, scale);
  AddDRects(out, in, &margins);
  return true;
}

double GaussianBlurOperation::EstimateSeconds(int width, int height, const double* scale) const
{
  const double dx = sigmaX_ * (scale ? scale[0] : 1.0);
  const double dy = sigmaY_ * (scale ? scale[1] : 1.0);
  const double perPixel = std::fabs(dx - dy) >= 1e-6 ? 70.0 * dx * dy : 40.0 * dx;
  return CyclesToSeconds(static_cast<double>(width) * height * 5.0 * perPixel, GetCpuMhz());
}

int GaussianBlurOperation::Apply(const OperationContext& context)
{
  OperationContext local;
  if (const int code = local.Prepare(context, 1, PixelFormat::None, PixelFormat::None, PixelFormat::None, false))
    return code;
  Image& destination = *local.destination;
  Image* source = local.source;

  const double sx = local.scale * sigmaX_;
  const double sy = local.scale * sigmaY_;
  const std::int32_t format = source->GetViewFormat();
  if (PixelFormat::IsIndexed(format) || !IsValidSigma(sx) || !IsValidSigma(sy))
    return local.Restore(kErrInvalidArgument);
  const GaussianBlurPlan plan = PlanGaussianBlur(sx, sy);
  // Nothing to blur: the straight pixels are copied as they are, rather than
  // passing through premultiplied form and losing colour where alpha is low.
  if (!plan.box && plan.copy)
    return local.Restore(static_cast<int>(destination.CopyFrom(*source).GetCode()));

  // Straight colour would let transparent pixels lend their colour to the
  // opaque ones beside them; a premultiplied copy gives them no weight.
  const bool alpha = PixelFormat::HasAlpha(format);
  Image copy;
  if (alpha) {
    if (const std::uint32_t code = copy.CopyFrom(*source).GetCode())
      return local.Restore(static_cast<int>(code));
    PremultiplyOperation premultiply;
    ApplyRowOperationInPlace(premultiply, copy, nullptr, nullptr);
    source = &copy;
  }

  const RECT& region = local.region;
  const RECT* rect = IsEmpty(region) ? nullptr : &region;
  ProgressContext* progress = GetProgress();
  bool written = true;
  const int code = plan.box ? RunBoxBlur3(destination, *source, plan.radiusX, plan.radiusY, kEdgeClamp, 0, kAllChannels,
                                          rect, progress, &written)
                            : GaussianBlur(destination, *source, sx, sy, tolerance_, rect, progress);

  // Only the rectangle was written premultiplied; a failure before writing,
  // or a stop in a box pass before the last, leaves the destination as it
  // was.
  if (alpha && written && (code == 0 || code == kErrCancelled) && destination.GetViewFormat() == format) {
    const RECT work = WorkRect(*source, rect);
    UnpremultiplyOperation unpremultiply;
    ApplyRowOperationInPlace(unpremultiply, destination, &work, nullptr);
  }
  return local.Restore(code);
}
