#include "imaging/pixel/Convolution.h"

#include "imaging/core/Geometry.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/KernelWindow.h"
#include "imaging/pixel/RowOperation.h"
#include "platform/base/Allocation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Ready-made kernels

struct KernelRecipe {
  int size; // 3 or 5, square
  double divisor;
  double offsetLevels;
  int flag;
  double values[25];
};

constexpr KernelRecipe kRecipes[] = {
    {3, 1, 128, 1, {-1, 0, 0, 0, 0, 0, 0, 0, 1}},
    {3, 1, 128, 1, {1, 0, 0, 0, 0, 0, 0, 0, -1}},
    {3, 1, 0, 1, {1, 0, 0, 1, 1, -1, 0, 0, -1}},
    {3, 1, 0, 1, {-1, 0, 0, -1, 1, 1, 0, 0, 1}},
    {3, 1, 0, 1, {2, 1, 0, 1, 1, -1, 0, -1, -2}},
    {3, 1, 0, 1, {-2, -1, 0, -1, 1, 1, 0, 1, 2}},
    {3, 1, 0, 1, {3, 1, -1, 2, 1, -2, 1, -1, -3}},
    {3, 1, 0, 1, {-3, -1, 1, -2, 1, 2, -1, 1, 3}},
    {3, 1, 128, 1, {0, 0, 1, 0, 0, 0, -1, 0, 0}},
    {3, 1, 128, 1, {0, 0, -1, 0, 0, 0, 1, 0, 0}},
    {5, 44, 0, 0, {1, 1, 2, 1, 1, 1, 2, 2, 2, 1, 2, 2, 8, 2, 2, 1, 2, 2, 2, 1, 1, 1, 2, 1, 1}},
    {5, 25, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {3, 6, 0, 1, {0, -1, 0, -1, 10, -1, 0, -1, 0}},
    {3, 36, 0, 1, {0, -1, 0, -1, 40, -1, 0, -1, 0}},
    {5, 32, 0, 1, {-1, -1, -1, -1, -1, -1, -2, -2, -2, -1, -1, -2, 64, -2, -1, -1, -2, -2, -2, -1, -1, -1, -1, -1, -1}},
    {5, 1, 0, 1, {-1, 0, -1, 0, -1, 0, 0, -1, 0, 0, -1, -1, 13, -1, -1, 0, 0, -1, 0, 0, -1, 0, -1, 0, -1}},
    {3, 97, 0, 0, {6, 12, 6, 12, 25, 12, 6, 12, 6}},
    {3, 194, 0, 0, {12, 24, 12, 24, 50, 24, 12, 24, 12}},
    {3, 9, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {3, 1, 255, 1, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {3, -1, 0, 1, {0, 1, 0, 1, -5, 1, 0, 1, 0}},
    {3, 1, 0, 1, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {3, 1, 0, 1, {-1, -1, -1, 0, 1, 0, 1, 1, 1}},
    {3, 1, 0, 1, {-1, 0, 1, -1, 1, 1, -1, 0, 1}},
    {3, 1, 0, 1, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {3, 1, 0, 1, {-1, 0, 1, -1, 0, 1, -1, 0, 1}},
    {3, 1, 0, 1, {-1, -1, -1, 0, 0, 0, 1, 1, 1}},
    {5, -7, 0, 0, {-1, -2, -1, -2, -1, 2, -1, 2, -1, 2, -1, -2, 5, -2, -1, 2, -1, 2, -1, 2, -1, -2, -1, -2, -1}},
    {5, 49, 0, 0, {9, 0, 3, 0, 9, 0, 0, 0, 0, 0, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 9, 0, 3, 0, 9}},
};
constexpr int kRecipeCount = static_cast<int>(sizeof(kRecipes) / sizeof(kRecipes[0]));
static_assert(kRecipeCount == 29);

// ---------------------------------------------------------------------------
// Kernel preparation

constexpr double kTiny = 1e-6;
// The largest magnitude each integer sample type is trusted with; the 16-bit
// bound is symmetric so that negated sums fit as well.
constexpr double kInt16Limit = 32767.0;
constexpr double kInt32Limit = 2147483647.0;

// The largest magnitude any value the drivers hold can reach with these
// whole-number weights: the accumulated sums, the divided results with the
// offset, and the divisor itself, which the integer tables take as one of
// their samples. Sums of bytes are bounded by 255 times the larger of the
// positive and the negated negative weights; the separable form sums twice,
// the second time over the divided results of the first, which come with
// both signs: positive taps can meet the largest results while negative taps
// meet the most negative ones, so every tap counts by its magnitude there.
// Not-a-number comes out as infinity.
double LargestMagnitude(const std::vector<double>& weights, double divisor, double offsetLevels, bool separable)
{
  double positive = 0.0;
  double negative = 0.0;
  for (const double w : weights) {
    if (!std::isfinite(w))
      return HUGE_VAL;
    if (w > 0.0)
      positive += w;
    else
      negative -= w;
  }
  const double d = std::fabs(divisor);
  const double sums = std::max(positive, negative) * 255.0;
  double largest = std::max(sums, d);
  double result = std::ceil(sums / d);
  if (separable) {
    const double second = (positive + negative) * result;
    largest = std::max(largest, second);
    result = std::ceil(second / d);
  }
  largest = std::max(largest, result + std::fabs(offsetLevels));
  return largest == largest ? largest : HUGE_VAL;
}

// Converts whole-number weights held as doubles to the samples of the type.
std::vector<std::uint8_t> PackWeights(SampleType type, const std::vector<double>& weights)
{
  const std::size_t size = static_cast<std::size_t>(GetSampleTypeSize(type));
  std::vector<std::uint8_t> packed(weights.size() * size);
  for (std::size_t i = 0; i < weights.size(); ++i) {
    std::uint8_t* at = packed.data() + i * size;
    switch (type) {
    case kSampleInt16: {
      const auto v = static_cast<std::int16_t>(weights[i]);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case kSampleInt32: {
      const auto v = static_cast<std::int32_t>(weights[i]);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case kSampleFloat: {
      const auto v = static_cast<float>(weights[i]);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case kSampleDouble:
      std::memcpy(at, &weights[i], sizeof(double));
      break;
    }
  }
  return packed;
}

// The weights a driver is given, back as the doubles the sample slots take.
std::vector<double> ReadWeights(SampleType type, const void* weights, std::size_t count)
{
  std::vector<double> taps(count);
  const auto* bytes = static_cast<const std::uint8_t*>(weights);
  for (std::size_t i = 0; i < count; ++i) {
    switch (type) {
    case kSampleInt16: {
      std::int16_t v;
      std::memcpy(&v, bytes + i * sizeof v, sizeof v);
      taps[i] = v;
      break;
    }
    case kSampleInt32: {
      std::int32_t v;
      std::memcpy(&v, bytes + i * sizeof v, sizeof v);
      taps[i] = v;
      break;
    }
    case kSampleFloat: {
      float v;
      std::memcpy(&v, bytes + i * sizeof v, sizeof v);
      taps[i] = v;
      break;
    }
    case kSampleDouble:
      std::memcpy(&taps[i], bytes + i * sizeof(double), sizeof(double));
      break;
    }
  }
  return taps;
}

// ---------------------------------------------------------------------------
// Band drivers

// Bytes from TryAllocateZeroed for one driver call.
class RowMemory {
public:
  RowMemory() = default;
  ~RowMemory() { FreeAllocation(bytes_); }
  RowMemory(const RowMemory&) = delete;
  RowMemory& operator=(const RowMemory&) = delete;

  bool Allocate(std::size_t size)
  {
    bytes_ = static_cast<std::uint8_t*>(TryAllocateZeroed(std::max<std::size_t>(size, 1)));
    return bytes_ != nullptr;
  }
  std::uint8_t* Get() const { return bytes_; }

private:
  std::uint8_t* bytes_ = nullptr;
};

int Width(const RECT& r)
{
  return r.right - r.left;
}

int Height(const RECT& r)
{
  return r.bottom - r.top;
}

// Writes a filtered channel row into one channel of the destination rows.
class ChannelWriter {
public:
  ChannelWriter(Image& destination, const RECT& work, std::uint8_t* bytes)
  {
    record_.destination.Init(destination, work.left, work.top);
    // The filtered bytes are premultiplied already when the pixels are: the
    // premultiplied insert would take them for straight colour and multiply
    // them by alpha once more, so they go in as the Bgra32 bytes they are.
    if (record_.destination.format == PixelFormat::PremultipliedBgra32)
      record_.destination.format = PixelFormat::Bgra32;
    record_.destination.width = destination.GetWidth();
    record_.destination.height = destination.GetHeight();
    RowSide& grey = record_.source;
    grey.format = PixelFormat::Grey8;
    grey.palette = GreyRampPalette;
    grey.paletteCount = 256;
    grey.row = bytes;
    grey.x = work.left;
    grey.y = work.top;
    grey.width = destination.GetWidth();
    grey.height = destination.GetHeight();
    record_.count = Width(work);
    processor_.Bind(&insert_, record_, kRowVariantPreferMmx, 0);
  }

  // True when the row function writes the channel straight into the
  // destination's own format.
  bool IsDirect() const { return processor_.IsBound() && !processor_.IsConverted() && !processor_.IsNoOpBound(); }

  void Write(std::uint8_t* row, int y, std::int32_t channel)
  {
    insert_.flag = 1;
    insert_.channel = channel;
    record_.destination.row = row;
    record_.destination.y = y;
    record_.source.y = y;
    processor_.Run(record_);
  }

private:
  ChannelInsertOperation insert_{0, kChannelAlpha};
  RowRecord record_;
  RowProcessor processor_; // after the operation it is bound to
};

// What both drivers share: the work rectangle, a destination shaped like the
// source that holds the source's pixels wherever no filtered channel lands,
// the window over the source, the channel writer and the progress units.
class Band {
public:
  Band(Image& destination, Image& source, ProgressContext* progress)
      : destination_(destination), source_(source), units_(progress)
  {
  }

  // 0 or an error code.
  int Start(KernelWindow& window, const RECT* rect, int edgeMode, ChannelSelector selector)
  {
    if (!source_.HasPixels())
      return kErrInvalidArgument;
    RectOrImageBounds(&work_, source_, rect);
    if (work_.left < 0 || work_.top < 0 || work_.left >= work_.right || work_.top >= work_.bottom ||
        work_.right > source_.GetWidth() || work_.bottom > source_.GetHeight())
      return kErrInvalidArgument;

    Image* reading = &source_;
    const bool inPlace = &destination_ == &source_;
    if (inPlace) {
      // Working in place is safe while the window only loads rows below the
      // one being written; wrapping and mirroring read the top rows again at
      // the bottom, after they have been overwritten.
      if (edgeMode == kEdgeWrap || edgeMode == kEdgeMirror) {
        if (const std::uint32_t code = copy_.CopyFrom(source_).GetCode())
          return static_cast<int>(code);
        reading = &copy_;
      }
    } else if (destination_.GetWidth() != source_.GetWidth() || destination_.GetHeight() != source_.GetHeight() ||
               destination_.GetViewFormat() != source_.GetViewFormat()) {
      destination_.Clear();
      if (const std::uint32_t code = destination_.CreateLike(source_, kViewReadWrite, nullptr).GetCode())
        return static_cast<int>(code);
    }

    window_ = &window;
    if (!window.Attach(*reading, selector))
      return kErrOutOfMemory;
    const int count = Width(work_);
    if (!bytes_.Allocate(static_cast<std::size_t>(count)))
      return kErrOutOfMemory;
    writer_ = std::make_unique<ChannelWriter>(destination_, work_, bytes_.Get());
    channels_ = window.GetChannelCount();
    units_.SetRange(channels_ * Height(work_));

    // The source's pixels go into the rectangle first unless every one of
    // its bytes is about to be written: then only a stop needs them, for
    // what it leaves unfiltered.
    if (!inPlace && !WritesEveryByte()) {
      if (!CopyImageRect(destination_, &work_, source_, &work_))
        return kErrInvalidArgument;
      copied_ = true;
    }
    return 0;
  }

  const RECT& GetWork() const { return work_; }
  int GetChannelCount() const { return channels_; }
  std::uint8_t* GetBytes() const { return bytes_.Get(); }

  // The progress check before output row y, channel index c. On a stop the
  // rest of that row's channels and the rows below get the source's values
  // (rows already written stay written) and the answer is false.
  bool Continue(std::uint8_t* row, int y, int c, const FilterSampleOps& ops, int anchorX, int anchorY)
  {
    if (units_.SetPosition((y - work_.top) * channels_ + c) == 0)
      return true;
    if (copied_ || &destination_ == &source_)
      return false;
    // The window row under the anchor is source row y; its samples are the
    // channel bytes widened, which Store gives back unchanged.
    const int count = Width(work_);
    for (int rest = c; rest < channels_; ++rest) {
      window_->SelectChannel(rest);
      ops.Store(bytes_.Get(), window_->GetSamples(work_.left + anchorX, anchorY), count);
      writer_->Write(row, y, window_->GetChannelId());
    }
    if (y + 1 < work_.bottom) {
      const RECT below{work_.left, y + 1, work_.right, work_.bottom};
      CopyImageRect(destination_, &below, source_, &below);
    }
    return false;
  }

  // Writes the filtered bytes into the current channel of output row y.
  void Write(std::uint8_t* row, int y) { writer_->Write(row, y, window_->GetChannelId()); }

private:
  // Every channel of the destination's format selected, none of them one
  // the drivers skip as constant, and a row function that only stores the
  // channel's bytes.
  bool WritesEveryByte() const
  {
    const std::int32_t format = destination_.GetViewFormat();
    const bool plainBytes = format == PixelFormat::Grey8 || format == PixelFormat::GreyAlpha16 ||
                            format == PixelFormat::Bgr24 || format == PixelFormat::Bgra32 ||
                            format == PixelFormat::PremultipliedBgra32;
    if (!plainBytes || channels_ != PixelFormat::GetChannelCount(format) || !writer_->IsDirect())
      return false;
    for (int c = 0; c < channels_; ++c) {
      window_->SelectChannel(c);
      std::uint8_t level;
      if (destination_.GetConstantChannel(window_->GetChannelId(), &level))
        return false;
    }
    return true;
  }

  Image& destination_;
  Image& source_;
  ProgressContext units_;
  RECT work_{0, 0, 0, 0};
  Image copy_; // the source read in place of an image being overwritten
  KernelWindow* window_ = nullptr;
  RowMemory bytes_;
  std::unique_ptr<ChannelWriter> writer_;
  int channels_ = 0;
  bool copied_ = false;
};

// A destination row locked for the output row, released on every way out.
class DestinationRow {
public:
  DestinationRow(Image& image, int y, const RECT& work) : image_(image), y_(y)
  {
    code_ = static_cast<int>(image.LockRow(&row_, y, work.left, Width(work)).GetCode());
  }
  ~DestinationRow()
  {
    if (code_ == 0)
      image_.ReleaseRow(y_);
  }
  DestinationRow(const DestinationRow&) = delete;
  DestinationRow& operator=(const DestinationRow&) = delete;

  int GetCode() const { return code_; }
  std::uint8_t* Get() const { return row_; }

private:
  Image& image_;
  int y_;
  int code_ = 0;
  std::uint8_t* row_ = nullptr;
};

// Turns a row of sums into the channel's bytes: divided, offset and clamped.
void StoreSums(const FilterSampleOps& ops, void* sums, double divisor, double offsetLevels, std::uint8_t* bytes,
               int count)
{
  if (std::fabs(divisor - 1.0) >= kTiny)
    ops.Divide(sums, divisor, count);
  if (std::fabs(offsetLevels) >= kTiny)
    ops.AddScalar(sums, offsetLevels, count);
  ops.Store(bytes, sums, count);
}

// One weight of a two-dimensional kernel that is not 0.
struct Tap {
  int row;
  int column;
  double weight;
};

} // namespace

// ---------------------------------------------------------------------------
// Ready-made kernels

void GetPredefinedKernel(int type, double* values, int* width, int* height, int* anchorX, int* anchorY, double* offset,
                         double* divisor, int* flag)
{
  if (type >= 0 && type < kRecipeCount) {
    const KernelRecipe& recipe = kRecipes[type];
    const int count = recipe.size * recipe.size;
    if (values)
      std::copy(recipe.values, recipe.values + count, values);
    if (width)
      *width = recipe.size;
    if (height)
      *height = recipe.size;
    if (offset)
      *offset = recipe.offsetLevels;
    if (divisor)
      *divisor = recipe.divisor;
    if (flag)
      *flag = recipe.flag;
  }
  if (anchorX && width)
    *anchorX = *width / 2;
  if (anchorY && height)
    *anchorY = *height / 2;
  if (offset)
    *offset /= 255.0;
}

// ---------------------------------------------------------------------------
// Kernel preparation

int PrepareConvolutionKernel(PreparedKernel* out, const double* values, int count, int anchorIndex, double divisor,
                             double offset, double tolerance, bool separable)
{
  if (!out || !values || count < 1 || anchorIndex < 0 || anchorIndex >= count || std::isnan(divisor))
    return kErrInvalidArgument;
  if (std::fabs(divisor) < kTiny)
    divisor = 1.0;

  double fractions = 0.0;
  for (int i = 0; i < count; ++i)
    fractions += std::fabs(values[i] - std::trunc(values[i]));
  double offsetLevels = std::nearbyint(offset * 255.0);
  // The drivers add no offset that is not a number; saying so here keeps it
  // out of the range test below.
  if (std::isnan(offsetLevels))
    offsetLevels = 0.0;

  std::vector<double>& weights = out->weights;
  weights.assign(static_cast<std::size_t>(count), 0.0);
  bool exact = false;
  double integerDivisor = 1.0;
  if (std::fabs(fractions / divisor) > tolerance) {
    // Not whole numbers relative to the divisor: try 256ths, giving the
    // rounding residue to the weight under the output pixel so that a kernel
    // summing to its divisor keeps flat areas at their level. A residue
    // beyond the tolerance either way means the kernel does not sum to its
    // divisor at all; folding it into one weight would turn the kernel into
    // another, so such kernels run exactly instead.
    const double scale = 256.0 / divisor;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
      weights[i] = std::nearbyint(values[i] * scale);
      sum += weights[i];
    }
    const double residue = 256.0 - sum;
    if (std::fabs(residue) / 256.0 <= tolerance) {
      weights[anchorIndex] += residue;
      integerDivisor = 256.0;
    } else {
      exact = true;
    }
  } else {
    double sum = 0.0;
    double valueSum = 0.0;
    for (int i = 0; i < count; ++i) {
      weights[i] = std::nearbyint(values[i]);
      sum += weights[i];
      valueSum += values[i];
    }
    integerDivisor = std::nearbyint(divisor);
    if (integerDivisor == 0.0)
      integerDivisor = divisor < 0.0 ? -1.0 : 1.0;
    // Taps run twice; what rounding took from their sum goes back to the
    // centre so that it does not count twice. Only the rounding: the taps of
    // a kernel that is not meant to sum to its divisor stay as they are.
    if (separable)
      weights[anchorIndex] += std::nearbyint(valueSum) - sum;
  }

  if (!exact) {
    const double largest = LargestMagnitude(weights, integerDivisor, offsetLevels, separable);
    if (largest <= kInt16Limit)
      out->type = kSampleInt16;
    else if (largest <= kInt32Limit)
      out->type = kSampleInt32;
    else
      exact = true;
  }
  if (exact) {
    for (int i = 0; i < count; ++i)
      weights[i] = values[i] / divisor;
    out->type = kSampleDouble;
    integerDivisor = 1.0;
  }
  out->divisor = integerDivisor;
  out->offsetLevels = offsetLevels;
  return 0;
}

int ConvolveImage(Image& destination, Image& source, const double* values, int width, int height, double divisor,
                  int anchorX, int anchorY, double offset, double tolerance, int edgeMode, std::uint32_t borderColor,
                  ChannelSelector selector, const RECT* rect, ProgressContext* progress)
{
  if (destination.GetWidth() != source.GetWidth() || destination.GetHeight() != source.GetHeight())
    return kErrInvalidArgument;
  if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height > INT_MAX)
    return kErrInvalidArgument;
  // Held inside the kernel, as the window holds them.
  anchorX = std::clamp(anchorX, 0, width - 1);
  anchorY = std::clamp(anchorY, 0, height - 1);
  PreparedKernel kernel;
  if (const int code = PrepareConvolutionKernel(&kernel, values, width * height, anchorY * width + anchorX, divisor,
                                                offset, tolerance, false))
    return code;
  const std::vector<std::uint8_t> weights = PackWeights(kernel.type, kernel.weights);
  return ConvolveBand(destination, source, kernel.type, weights.data(), width, height, kernel.divisor, anchorX, anchorY,
                      kernel.offsetLevels, edgeMode, borderColor, selector, rect, progress);
}

int ConvolveImageSeparable(Image& destination, Image& source, const double* values, int count, double divisor,
                           double offset, double tolerance, int edgeMode, std::uint32_t borderColor,
                           ChannelSelector selector, const RECT* rect, ProgressContext* progress)
{
  if (destination.GetWidth() != source.GetWidth() || destination.GetHeight() != source.GetHeight())
    return kErrInvalidArgument;
  if (count < 1)
    return kErrInvalidArgument;
  PreparedKernel kernel;
  if (const int code = PrepareConvolutionKernel(&kernel, values, count, count >> 1, divisor, offset, tolerance, true))
    return code;
  const std::vector<std::uint8_t> weights = PackWeights(kernel.type, kernel.weights);
  return ConvolveBandSeparable(destination, source, kernel.type, weights.data(), count, kernel.divisor,
                               kernel.offsetLevels, edgeMode, borderColor, selector, rect, progress);
}

// ---------------------------------------------------------------------------
// Band drivers

int ConvolveBand(Image& destination, Image& source, SampleType type, const void* weights, int width, int height,
                 double divisor, int anchorX, int anchorY, double offsetLevels, int edgeMode, std::uint32_t borderColor,
                 ChannelSelector selector, const RECT* rect, ProgressContext* progress)
{
  const int sampleSize = GetSampleTypeSize(type);
  if (!weights || sampleSize == 0 || width < 1 || height < 1 || static_cast<std::int64_t>(width) * height > INT_MAX)
    return kErrInvalidArgument;
  anchorX = std::clamp(anchorX, 0, width - 1);
  anchorY = std::clamp(anchorY, 0, height - 1);

  KernelWindow window(type, width, height, anchorX, anchorY, edgeMode, borderColor);
  Band band(destination, source, progress);
  if (const int code = band.Start(window, rect, edgeMode, selector))
    return code;
  const RECT& work = band.GetWork();
  const int count = Width(work);
  RowMemory accumulator;
  if (!accumulator.Allocate(static_cast<std::size_t>(count) * sampleSize))
    return kErrOutOfMemory;
  void* sums = accumulator.Get();

  // Zero weights add nothing; leaving them out keeps the row loop to the
  // taps that matter (a sharpening 3 x 3 has five).
  const std::vector<double> all = ReadWeights(type, weights, static_cast<std::size_t>(width) * height);
  std::vector<Tap> taps;
  for (int k = 0; k < height; ++k) {
    for (int l = 0; l < width; ++l) {
      const double w = all[static_cast<std::size_t>(k) * width + l];
      if (w != 0.0)
        taps.push_back(Tap{k, l, w});
    }
  }

  FilterSampleOps ops;
  CopySampleOps(type, &ops);
  const int channels = band.GetChannelCount();

  for (int y = 0;; ++y) {
    if (y >= work.top) {
      const DestinationRow row(destination, y, work);
      if (row.GetCode() != 0)
        return row.GetCode();
      for (int c = 0; c < channels; ++c) {
        window.SelectChannel(c);
        std::uint8_t level;
        if (destination.GetConstantChannel(window.GetChannelId(), &level))
          continue;
        if (!band.Continue(row.Get(), y, c, ops, anchorX, anchorY))
          return kErrCancelled;
        ops.Fill(sums, 0.0, count);
        for (const Tap& tap : taps)
          ops.AddScaled(sums, window.GetSamples(work.left + tap.column, tap.row), tap.weight, count);
        StoreSums(ops, sums, divisor, offsetLevels, band.GetBytes(), count);
        band.Write(row.Get(), y);
      }
      if (y + 1 >= work.bottom)
        break;
    }
    if (!window.Advance())
      break;
  }
  return 0;
}

int ConvolveBandSeparable(Image& destination, Image& source, SampleType type, const void* weights, int count,
                          double divisor, double offsetLevels, int edgeMode, std::uint32_t borderColor,
                          ChannelSelector selector, const RECT* rect, ProgressContext* progress)
{
  const int sampleSize = GetSampleTypeSize(type);
  if (!weights || sampleSize == 0 || count < 1)
    return kErrInvalidArgument;
  const int anchor = count >> 1;

  KernelWindow window(type, count, count, anchor, anchor, edgeMode, borderColor);
  Band band(destination, source, progress);
  if (const int code = band.Start(window, rect, edgeMode, selector))
    return code;
  const RECT& work = band.GetWork();
  const std::vector<double> taps = ReadWeights(type, weights, static_cast<std::size_t>(count));

  // Per channel a ring of count rows filtered across, each covering the
  // work rectangle's columns.
  const int channels = band.GetChannelCount();
  const int length = Width(work);
  const std::size_t rowBytes = static_cast<std::size_t>(length) * static_cast<std::size_t>(sampleSize);
  const std::size_t ringRows = static_cast<std::size_t>(channels) * static_cast<std::size_t>(count);
  RowMemory ringMemory;
  RowMemory accumulator;
  if (ringRows > SIZE_MAX / rowBytes || !ringMemory.Allocate(ringRows * rowBytes) || !accumulator.Allocate(rowBytes))
    return kErrOutOfMemory;
  auto ring = [&](int channel, int index) -> void* {
    return ringMemory.Get() + (static_cast<std::size_t>(channel) * count + index) * rowBytes;
  };
  void* sums = accumulator.Get();

  FilterSampleOps ops;
  CopySampleOps(type, &ops);
  const int sourceCount = length + count - 1;

  // Window row i is first needed by output row i; rows above the work
  // rectangle's reach are never filtered.
  for (int c = 0; c < channels; ++c) {
    window.SelectChannel(c);
    for (int i = work.top; i + 1 < count; ++i) {
      ops.Convolve(ring(c, i), length, window.GetSamples(work.left, i), sourceCount, taps.data(), count);
      ops.Divide(ring(c, i), divisor, length);
    }
  }

  int newest = count - 1;
  for (int y = 0;; ++y) {
    // The newest window row serves output rows y .. y + count - 1.
    if (y + count - 1 >= work.top) {
      for (int c = 0; c < channels; ++c) {
        window.SelectChannel(c);
        ops.Convolve(ring(c, newest), length, window.GetSamples(work.left, count - 1), sourceCount, taps.data(), count);
        ops.Divide(ring(c, newest), divisor, length);
      }
    }
    if (y >= work.top) {
      const DestinationRow row(destination, y, work);
      if (row.GetCode() != 0)
        return row.GetCode();
      for (int c = 0; c < channels; ++c) {
        window.SelectChannel(c);
        if (!band.Continue(row.Get(), y, c, ops, anchor, anchor))
          return kErrCancelled;
        ops.Fill(sums, 0.0, length);
        // Ring row newest + 1 + k holds window row k.
        int index = newest;
        for (int k = 0; k < count; ++k) {
          index = index + 1 == count ? 0 : index + 1;
          ops.AddScaled(sums, ring(c, index), taps[k], length);
        }
        StoreSums(ops, sums, divisor, offsetLevels, band.GetBytes(), length);
        band.Write(row.Get(), y);
      }
      if (y + 1 >= work.bottom)
        break;
    }
    newest = newest + 1 == count ? 0 : newest + 1;
    if (!window.Advance())
      break;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The operation

ConvolutionOperation::ConvolutionOperation(const double* values, int width, int height, double divisor, int anchorX,
                                           int anchorY, int edgeMode, int channelSelector, double offset,
                                           double tolerance)
    : ImageOperation(kConvolutionOperationId), width_(width), height_(height), divisor_(divisor), anchorX_(anchorX),
      anchorY_(anchorY), edgeMode_(edgeMode), channelSelector_(channelSelector), offset_(offset), tolerance_(tolerance)
{
  SetCostPerPixel(168.0);
  const std::int64_t count =
      height == 0 ? std::int64_t{width} : (height > 0 ? std::int64_t{width} * height : std::int64_t{0});
  if (values && width > 0 && count > 0 && count <= INT_MAX) {
    values_ = std::make_unique<double[]>(static_cast<std::size_t>(count));
    std::copy(values, values + count, values_.get());
  }
}

ConvolutionOperation::~ConvolutionOperation() = default;

bool ConvolutionOperation::MapBounds(DRect* out, const DRect* in, const double* scale) const
{
  // A one-dimensional kernel reaches as far down as across.
  const bool separable = height_ == 0;
  const double width = width_;
  const double height = separable ? width_ : height_;
  const double anchorX = separable ? width_ / 2 : anchorX_;
  const double anchorY = separable ? width_ / 2 : anchorY_;
  DRect margins{-anchorX, -anchorY, width - anchorX - 1.0, height - anchorY - 1.0};
  ScaleDRect(&margins, scale);
  AddDRects(out, in, &margins);
  return true;
}

double ConvolutionOperation::EstimateSeconds(int width, int height, const double* scale) const
{
  // A one-dimensional kernel costs its taps twice, across and down.
  const double taps = height_ == 0 ? 2.0 * width_ : static_cast<double>(width_) * height_;
  double cycles = taps * width * height * 15.0;
  if (scale)
    cycles *= scale[0] * scale[1];
  return CyclesToSeconds(cycles, GetCpuMhz());
}

int ConvolutionOperation::Apply(const OperationContext& context)
{
  OperationContext local;
  if (const int code = local.Prepare(context, 1, PixelFormat::None, PixelFormat::None, PixelFormat::None, false))
    return code;
  if (!values_)
    return local.Restore(kErrInvalidArgument);
  Image& destination = *local.destination;
  Image* source = local.source;

  // Straight alpha is filtered premultiplied, so that the colour of
  // transparent pixels does not bleed into their neighbours.
  const bool alpha = PixelFormat::HasAlpha(source->GetViewFormat());
  Image copy;
  if (alpha) {
    if (const std::uint32_t code = copy.CopyFrom(*source).GetCode())
      return local.Restore(static_cast<int>(code));
    PremultiplyOperation premultiply;
    ApplyRowOperationInPlace(premultiply, copy, nullptr, nullptr);
    source = &copy;
  }

  const RECT* region = &local.region;
  const auto selector = static_cast<ChannelSelector>(channelSelector_);
  ProgressContext* progress = GetProgress();
  int code;
  if (height_ != 0) {
    code = ConvolveImage(destination, *source, values_.get(), width_, height_, divisor_, anchorX_, anchorY_, offset_,
                         tolerance_, edgeMode_, static_cast<std::uint32_t>(borderColor_), selector, region, progress);
  } else {
    code = ConvolveImageSeparable(destination, *source, values_.get(), width_, divisor_, offset_, tolerance_, edgeMode_,
                                  static_cast<std::uint32_t>(borderColor_), selector, region, progress);
  }

  // What the drivers wrote or copied is premultiplied, also when they stop
  // part-way; their refusals (101, 102 and the image errors) come before they
  // write anything, and pixels outside the region are not theirs.
  if (alpha && (code == 0 || code == kErrCancelled)) {
    RECT work;
    RectOrImageBounds(&work, destination, region);
    UnpremultiplyOperation unpremultiply;
    ApplyRowOperationInPlace(unpremultiply, destination, &work, nullptr);
  }
  return local.Restore(code);
}
