/*
 * Reads pixels of an image in memory at 24.8 fixed-point positions and writes them as a run in the
 * image's own format, by nearest (0), bilinear (1) or bicubic (2) interpolation. Init picks a
 * gather function, which collects the neighbours of each point, and where needed a combine
 * function, which turns them into pixels; SetPalette supplies the colours of indexed images
 * afterwards. SamplePoints takes finished positions and SampleSpan maps a row through a matrix;
 * both try a cheap fill first, and SampleSpan a plain copy, before edge handling, gathering and
 * inversion. SampleIntoRow adds a format conversion. The calls share the object's buffers and
 * records, so one sampler cannot serve two calls at once, and the pixels it points to must outlive
 * it.
 */
#include "imaging/pixel/ImageSampler.h"

#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Gathered neighbours take up to 128 bytes a point; working in slices keeps
// the gather buffer small however long the span.
constexpr int kSliceCount = 4096; // a multiple of 8, so packed slices start on a byte

// Decides whether a translation can be served by copying pixels. Infinity and NaN give a NaN
// difference, which fails the comparison, so they count as not whole.
bool IsWholeNumber(double value)
{
  return std::fabs(value - std::trunc(value)) < 1e-6;
}

// Uses the current rounding mode; in the default one halves go to the even neighbour, so 2.5 gives
// 2. The value must fit an int.
int RoundToInt(double value)
{
  return static_cast<int>(std::nearbyint(value));
}

// Floor modulo of a 24.8 coordinate into 0 .. span - 1.
std::int32_t WrapPosition(std::int64_t value, std::int64_t span)
{
  std::int64_t r = value % span;
  // The remainder takes the sign of the dividend, so positions left of the image come out
  // negative. For 10 pixels the span is 2560, and -1 becomes 2559.
  if (r < 0)
    r += span;
  return static_cast<std::int32_t>(r);
}

// Folds a coordinate back and forth between 0 and span - 1 without repeating the end positions.
// With span 2560, d is 2559: 2560 folds to 2558 and -1 to 1. The span must exceed 1, or the modulo
// would divide by zero; ApplyEdgeMode passes at least 256.
std::int32_t MirrorPosition(std::int64_t value, std::int64_t span)
{
  const std::int64_t d = span - 1;
  const std::int64_t folded = std::llabs(value) % (2 * d);
  return static_cast<std::int32_t>(d - std::llabs(folded - d));
}

// The upper end is span - 1, not the start of the last pixel, so a clamped position can keep a
// fraction of 255/256 there.
std::int32_t ClampPosition(std::int64_t value, std::int64_t span)
{
  return static_cast<std::int32_t>(value < 0 ? 0 : value > span - 1 ? span - 1 : value);
}

} // namespace

ImageSampler::ImageSampler(const PixelDescriptor& image, int interpolation, int edgeMode, std::uint32_t background,
                           bool invert)
{
  Init(image, interpolation, edgeMode, background, invert);
}

ImageSampler::ImageSampler(const PixelDescriptor& image, const SamplingOptions* options)
{
  // Only the low byte of the invert option counts: 0x100 leaves inversion off.
  const SamplingOptions* o = GetSamplingOptions(options);
  Init(image, o->interpolation, o->edgeMode, o->background, (o->invert & 0xFF) != 0);
}

ImageSampler::~ImageSampler()
{
  // Both processors are bound to operations and records held in this object, so they are let go
  // while those members still exist.
  conversionProcessor_.Unbind();
  fillProcessor_.Unbind();
}

void ImageSampler::Init(const PixelDescriptor& image, int interpolation, int edgeMode, std::uint32_t background,
                        bool invert)
{
  image_ = image;
  interpolation_ = interpolation;
  edgeMode_ = edgeMode;
  background_ = background;
  invert_ = invert;
  // Needs image_ in place already, since the packed form depends on the format. An indexed image
  // has no palette yet at this point and gets 0 until SetPalette packs the colour again.
  packedBackground_ = PackBackground(background);

  bounds_ = RECT{0, 0, image.width, image.height};
  // The support is the block of neighbours read around a point, as offsets with right and bottom
  // exclusive: 1, 4 or 16 taps. Any other interpolation value gets the single tap but finds no
  // kernel later.
  if (interpolation == 1)
    support_ = RECT{0, 0, 2, 2};
  else if (interpolation == 2)
    support_ = RECT{-1, -1, 3, 3};
  else
    support_ = RECT{0, 0, 1, 1};
  // Pixel positions whose whole support lies in the image. Here right and bottom are the last such
  // positions: 10 pixels wide with bicubic gives 1 to 7, as 7 reads pixels 6 to 9. For small
  // images right can fall below left.
  interior_ = RECT{-support_.left, -support_.top, image.width - support_.right, image.height - support_.bottom};

  channelCount_ = PixelFormat::GetChannelCount(image.format);
  bitsPerPixel_ = PixelFormat::GetBitsPerPixel(image.format);
  // Comes out as 0 for formats below 8 bits per pixel, so Invert passes a length of 0 for them.
  invertStride_ = bitsPerPixel_ / 8;

  // No conversion is bound yet; CopySpan and SampleIntoRow bind one on first use and again when
  // the target changes.
  conversionRecord_.destination.format = PixelFormat::None;
  conversionRecord_.source.format = image.format;
  conversionRecord_.source.width = image.width;
  conversionRecord_.source.height = image.height;

  fill_.color = background;
  fillRecord_.destination.format = image.format;
  fillProcessor_.Bind(&fill_, fillRecord_, kRowVariantPreferMmx);

  SelectKernels();
}

bool ImageSampler::HasImage() const
{
  return image_.bits && image_.width > 0 && image_.height > 0;
}

// Turns a colour with red in its low byte and alpha in its top byte into the value of one pixel.
// With a palette that is the nearest entry's index, with alpha in the byte above it. The grey
// weights add up to 256, so white stays 255, and pure red gives 77 * 255 >> 8 = 76.
std::uint32_t ImageSampler::PackBackground(std::uint32_t color)
{
  const std::uint32_t r = color & 0xFF;
  const std::uint32_t g = (color >> 8) & 0xFF;
  const std::uint32_t b = (color >> 16) & 0xFF;
  const std::uint32_t alpha = color >> 24;
  if (palette_)
    return (alpha << 8) | (static_cast<std::uint32_t>(palette_->FindNearestColorRef(color & 0xFFFFFF)) & 0xFF);
  switch (image_.format) {
  case PixelFormat::Grey8:
    return (77 * r + 151 * g + 28 * b) >> 8;
  case PixelFormat::GreyAlpha16:
    return (alpha << 8) | ((77 * r + 151 * g + 28 * b) >> 8);
  case PixelFormat::Bgr24:
    return (r << 16) | (g << 8) | b;
  case PixelFormat::Bgra32:
  case PixelFormat::PremultipliedBgra32:
    return (alpha << 24) | (r << 16) | (g << 8) | b;
  default:
    return 0;
  }
}

// A format and interpolation without a pair here leaves gather_ null, and the sampling calls then
// answer kErrInvalidArgument. A null combine_ beside a set gather_ means that the gather writes
// finished pixels itself.
void ImageSampler::SelectKernels()
{
  gather_ = nullptr;
  combine_ = nullptr;
  if (!HasImage())
    return;
  const std::int32_t f = image_.format;
  switch (interpolation_) {
  case 0:
    if (f == PixelFormat::Grey8 || f == PixelFormat::Indexed8)
      gather_ = &GatherNearest8;
    else if (f == PixelFormat::GreyAlpha16 || f == PixelFormat::IndexedAlpha16)
      gather_ = &GatherNearest16;
    else if (f == PixelFormat::Bgr24)
      gather_ = &GatherNearest24;
    else if (f == PixelFormat::Bgra32 || f == PixelFormat::PremultipliedBgra32)
      gather_ = &GatherNearest32;
    else if (f == PixelFormat::Indexed1) {
      gather_ = &GatherNearest1;
      // Pixels smaller than a byte cannot be written one by one like the wider formats, so a
      // second step packs the gathered indices.
      combine_ = &PackIndices1;
    } else if (f == PixelFormat::Indexed4) {
      gather_ = &GatherNearest4;
      combine_ = &PackIndices4;
    }
    break;
  case 1:
    if (f == PixelFormat::Grey8) {
      gather_ = &GatherBilinear8;
      combine_ = &CombineBilinear8;
    } else if (f == PixelFormat::GreyAlpha16) {
      gather_ = &GatherBilinear16;
      combine_ = &CombineBilinear16;
    } else if (f == PixelFormat::Bgr24) {
      gather_ = &GatherBilinear24;
      combine_ = &CombineBilinear24;
    } else if (f == PixelFormat::Bgra32 || f == PixelFormat::PremultipliedBgra32) {
      gather_ = &GatherBilinear32;
      combine_ = &CombineBilinear32;
    } else if (f == PixelFormat::Indexed1 || f == PixelFormat::Indexed4 || f == PixelFormat::Indexed8) {
      // Indices cannot be averaged, so these formats share a pair that works through the palette,
      // which SampleCoords hands to both steps.
      gather_ = &GatherBilinearIndexed;
      combine_ = &CombineBilinearIndexed;
    }
    break;
  case 2:
    if (f == PixelFormat::Grey8)
      gather_ = &GatherBicubic8;
    else if (f == PixelFormat::GreyAlpha16)
      gather_ = &GatherBicubic16;
    else if (f == PixelFormat::Bgr24)
      gather_ = &GatherBicubic24;
    else if (f == PixelFormat::Bgra32 || f == PixelFormat::PremultipliedBgra32)
      gather_ = &GatherBicubic32;
    // One combine serves the bicubic formats, told apart by the channel count. It is set only
    // beside a gather, so that indexed formats stay refused.
    if (gather_)
      combine_ = &CombineBicubic;
    break;
  default:
    break;
  }
}

// Replaces the palette, or removes it when entries is null, which counts as success. The old one
// goes first, so after a failure the sampler has none. The background is packed again in each
// case, because its index belongs to the palette.
bool ImageSampler::SetPalette(const RGBQUAD* entries, int count)
{
  palette_.reset();
  paletteEntries_ = nullptr;
  paletteCount_ = 0;
  bool result = true;
  if (entries) {
    auto palette = std::unique_ptr<SharedPalette>(new (std::nothrow) SharedPalette);
    result = palette && palette->Set(entries, count);
    if (result) {
      palette->EnableCache(true);
      const PaletteTable* table = palette->GetEntries();
      // Points into the object that palette_ takes over below. Moving the unique_ptr does not move
      // that object, so the pointer holds until the next SetPalette.
      paletteEntries_ = table ? table->GetEntries() : nullptr;
      paletteCount_ = table ? table->GetCount() : 0;
      palette_ = std::move(palette);
    }
  }
  packedBackground_ = PackBackground(background_);
  fillRecord_.destination.paletteCount = paletteCount_;
  fillRecord_.destination.palette = paletteEntries_;
  // The fill looks its palette index up again when bound to the new palette.
  fillProcessor_.Bind(&fill_, fillRecord_, kRowVariantPreferMmx);
  return result;
}

// Rewrites the points in place so that they fall inside the image. Constant mode changes nothing
// here: the gather receives the edge mode and the packed background and deals with outside taps
// itself.
void ImageSampler::ApplyEdgeMode(SamplePoint* points, int count) const
{
  const std::int64_t wf = std::int64_t{image_.width} * 256;
  const std::int64_t hf = std::int64_t{image_.height} * 256;
  if (wf <= 0 || hf <= 0)
    return;
  switch (edgeMode_) {
  case kEdgeWrap:
    for (int i = 0; i < count; ++i)
      points[i] = SamplePoint{WrapPosition(points[i].x, wf), WrapPosition(points[i].y, hf)};
    break;
  case kEdgeClamp:
    for (int i = 0; i < count; ++i)
      points[i] = SamplePoint{ClampPosition(points[i].x, wf), ClampPosition(points[i].y, hf)};
    break;
  case kEdgeMirror:
    for (int i = 0; i < count; ++i)
      points[i] = SamplePoint{MirrorPosition(points[i].x, wf), MirrorPosition(points[i].y, hf)};
    break;
  default:
    break;
  }
}

void ImageSampler::FillBackground(std::uint8_t* destination, int count)
{
  fillRecord_.destination.row = destination;
  fillRecord_.destination.x = 0;
  fillRecord_.destination.width = count;
  fillRecord_.destination.height = 1;
  fillRecord_.count = count;
  fillProcessor_.Run(fillRecord_);
}

void ImageSampler::Invert(std::uint8_t* destination, int count) const
{
  if (invert_)
    InvertBytes(destination, static_cast<std::size_t>(count) * static_cast<std::size_t>(invertStride_));
}

// Makes room for count points and keeps a larger buffer from earlier calls. Old contents are not
// carried over, so callers fill the points afterwards. A failed allocation resets the capacity to
// 0, so the next call tries again.
int ImageSampler::ReservePoints(int count)
{
  if (count <= pointCapacity_)
    return 0;
  points_.reset(new (std::nothrow) SamplePoint[static_cast<std::size_t>(count)]);
  pointCapacity_ = points_ ? count : 0;
  return points_ ? 0 : static_cast<int>(kErrOutOfMemory);
}

// The common last stage of SamplePoints and SampleSpan. It may overwrite points, and it does not
// invert; the callers do that on success.
int ImageSampler::SampleCoords(std::uint8_t* destination, SamplePoint* points, int count, int hint)
{
  if (!gather_)
    return kErrInvalidArgument;
  // With the interior hint every tap is inside the image, so there is nothing to fold back.
  if (hint != kHintInterior && edgeMode_ != kEdgeConstant)
    ApplyEdgeMode(points, count);
  const RGBQUAD* entries = paletteEntries_;
  if (!combine_) {
    gather_(destination, image_, entries, paletteCount_, points, count, channelCount_, hint, edgeMode_,
            packedBackground_);
    return 0;
  }
  const int taps = (support_.right - support_.left) * (support_.bottom - support_.top);
  const int slice = count < kSliceCount ? count : kSliceCount;
  // Room for 8 bytes per tap: a full bicubic slice takes 4096 * 16 * 8 = 524288 bytes.
  if (gatherBuffer_.Reserve(slice * taps * 8) != 0)
    return kErrOutOfMemory;
  for (int done = 0; done < count; done += slice) {
    const int n = count - done < slice ? count - done : slice;
    // Exact for packed formats too, because done is a multiple of 4096: at 1 bit per pixel the
    // second slice starts 512 bytes in.
    std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(done) * bitsPerPixel_ / 8;
    gather_(gatherBuffer_.GetBytes(), image_, entries, paletteCount_, points + done, n, channelCount_, hint, edgeMode_,
            packedBackground_);
    combine_(out, gatherBuffer_.GetBytes(), image_, palette_.get(), channelCount_, points + done, n);
  }
  return 0;
}

// Returns kHintInterior when every point is in the interior, 1 when only some are and 0 when none
// is. someReach, if given, tells whether a point lies in the image widened by the support's size,
// where a tap could still touch it. The count must be positive, as an empty list would pass for
// interior.
int ImageSampler::ClassifyPoints(const SamplePoint* points, int count, bool* someReach) const
{
  const std::int64_t inLeft = std::int64_t{interior_.left} * 256;
  // One pixel stricter than interior_ itself: with bicubic and a width of 10 the limit is 7 * 256
  // - 256 = 1536, which is position 6.0. Points beyond it merely take the slower route.
  const std::int64_t inRight = std::int64_t{interior_.right} * 256 - 256;
  const std::int64_t inTop = std::int64_t{interior_.top} * 256;
  const std::int64_t inBottom = std::int64_t{interior_.bottom} * 256 - 256;
  const std::int64_t reachLeft = std::int64_t{support_.left - support_.right} * 256;
  const std::int64_t reachRight = (std::int64_t{image_.width} + support_.right - support_.left) * 256;
  const std::int64_t reachTop = std::int64_t{support_.top - support_.bottom} * 256;
  const std::int64_t reachBottom = (std::int64_t{image_.height} + support_.bottom - support_.top) * 256;
  bool someInside = false;
  bool someOutside = false;
  bool reach = someReach == nullptr; // nothing to find out when not asked
  // Stops as soon as further points cannot change either answer.
  for (int i = 0; i < count && !(someInside && someOutside && reach); ++i) {
    const std::int64_t x = points[i].x;
    const std::int64_t y = points[i].y;
    if (x >= inLeft && x <= inRight && y >= inTop && y <= inBottom)
      someInside = true;
    else
      someOutside = true;
    if (x >= reachLeft && x <= reachRight && y >= reachTop && y <= reachBottom)
      reach = true;
  }
  if (someReach)
    *someReach = reach;
  return !someOutside ? kHintInterior : someInside ? 1 : 0;
}

int ImageSampler::SamplePoints(std::uint8_t* destination, const SamplePoint* points, int count)
{
  if (count <= 0)
    return 0;
  if (!gather_)
    return kErrInvalidArgument;

  bool someReach = false;
  const int hint = ClassifyPoints(points, count, &someReach);

  // Only constant mode can skip sampling here, as the other modes bring far points back into the
  // image. The fill is inverted like sampled pixels.
  if (edgeMode_ == kEdgeConstant && !someReach) {
    FillBackground(destination, count);
    Invert(destination, count);
    return 0;
  }
  if (ReservePoints(count) != 0)
    return kErrOutOfMemory;
  // The caller's points are const, while SampleCoords may rewrite its own.
  std::memcpy(points_.get(), points, static_cast<std::size_t>(count) * sizeof(SamplePoint));
  const int result = SampleCoords(destination, points_.get(), count, hint);
  if (result == 0)
    Invert(destination, count);
  return result;
}

// Samples count pixels starting at (x, y), sent through the matrix. A null matrix or kind 0 means
// no mapping; kMatrixKindUnknown rules out the copy shortcut when there is a matrix.
int ImageSampler::SampleSpan(std::uint8_t* destination, int x, int y, int count, const Matrix3* matrix,
                             std::uint32_t kind)
{
  if (count <= 0)
    return 0;
  if (!gather_)
    return kErrInvalidArgument;

  const bool translationOnly =
      !matrix || kind == 0 ||
      (kind != kMatrixKindUnknown && (kind & ~std::uint32_t{kMatrixTranslateX | kMatrixTranslateY}) == 0 &&
       IsWholeNumber(matrix->m[2]) && IsWholeNumber(matrix->m[5]));
  if (translationOnly) {
    const std::int64_t tx = matrix && kind != 0 ? RoundToInt(matrix->m[2]) : 0;
    const std::int64_t ty = matrix && kind != 0 ? RoundToInt(matrix->m[5]) : 0;
    // Added in 64 bits, so a large offset cannot wrap round and appear to be inside the image. A
    // span only partly inside goes on to full sampling.
    const std::int64_t first = x + tx;
    const std::int64_t row = y + ty;
    if (first >= 0 && first + count <= image_.width && row >= 0 && row < image_.height)
      return CopySpan(destination, image_.format, x, y, count, kind != 0 ? matrix : nullptr);
  }

  const DPoint start{static_cast<double>(x), static_cast<double>(y)};
  // The end is the last pixel, not one past it: 5 pixels from x = 10 end at 14.
  const DPoint end{static_cast<double>(x) + count - 1, static_cast<double>(y)};
  const DRect bounds{0, 0, static_cast<double>(image_.width), static_cast<double>(image_.height)};
  const Matrix3* map = kind == 0 ? nullptr : matrix;
  const auto classify = [&](const DRect& rect) {
    return map ? ClassifyTransformedSegment(&start, &end, &rect, map) : ClassifySegment(&start, &end, &rect);
  };
  if (classify(bounds) == 0 && edgeMode_ == kEdgeConstant) {
    FillBackground(destination, count);
    Invert(destination, count);
    return 0;
  }
  if (ReservePoints(count) != 0)
    return kErrOutOfMemory;
  MapSpan(points_.get(), count, x, y, map);
  const DRect interior{static_cast<double>(interior_.left), static_cast<double>(interior_.top),
                       static_cast<double>(interior_.right), static_cast<double>(interior_.bottom)};
  // An interior too small to hold a point cannot vouch for any tap. Under
  // perspective a span whose ends lie inside may still leave the image in
  // between, so there only the points themselves can tell.
  int hint = interior.right >= interior.left && interior.bottom >= interior.top ? classify(interior) : 0;
  // A null someReach suffices, since the background case has already been settled above.
  if (hint == kHintInterior && map && !MatrixIsAffine(map))
    hint = ClassifyPoints(points_.get(), count, nullptr);
  const int result = SampleCoords(destination, points_.get(), count, hint);
  if (result == 0)
    Invert(destination, count);
  return result;
}

// Copies a run that lies wholly inside the image; SampleSpan has checked that, and nothing is
// checked again here. The binding is kept between calls, so consecutive rows do not pay for it
// each time.
int ImageSampler::CopySpan(std::uint8_t* destination, std::int32_t format, int x, int y, int count,
                           const Matrix3* matrix)
{
  if (matrix) {
    x += RoundToInt(matrix->m[2]);
    y += RoundToInt(matrix->m[5]);
  }
  if (format != conversionRecord_.destination.format || !conversionProcessor_.IsBound()) {
    conversionProcessor_.Unbind();
    conversionRecord_.destination.format = format;
    if (format == image_.format) {
      conversionRecord_.destination.palette = paletteEntries_;
      conversionRecord_.destination.paletteCount = paletteCount_;
    }
    conversionRecord_.source.palette = paletteEntries_;
    conversionRecord_.source.paletteCount = paletteCount_;
    conversionProcessor_.Bind(&conversion_, conversionRecord_, kRowVariantPreferMmx);
  }
  RowRecord& r = conversionRecord_;
  // Points at the byte holding pixel x, while source.x keeps the column so that the pixel can be
  // found within that byte. At 1 bit per pixel, x = 11 gives byte 1, bit position 3.
  r.source.row = const_cast<std::uint8_t*>(image_.bits) + static_cast<std::ptrdiff_t>(image_.stride) * y +
                 static_cast<std::ptrdiff_t>(std::int64_t{x} * bitsPerPixel_ / 8);
  r.source.x = x;
  r.source.y = y;
  r.source.palette = paletteEntries_;
  r.source.paletteCount = paletteCount_;
  r.destination.row = destination;
  r.destination.x = 0;
  r.destination.y = 0;
  r.destination.width = count;
  r.destination.height = 1;
  r.count = count;
  conversionProcessor_.Run(r);
  Invert(destination, count);
  return 0;
}

// Samples into a row of any format. The record's destination x and y serve as the span's start as
// well as the place in the target row. A different format goes through rowBuffer_ in the image's
// format, where inversion also happens, and is converted afterwards.
int ImageSampler::SampleIntoRow(RowRecord& record, const Matrix3* matrix, std::uint32_t kind)
{
  if (record.destination.format == image_.format)
    return SampleSpan(record.destination.row, record.destination.x, record.destination.y, record.count, matrix, kind);
  if (record.count <= 0)
    return 0;
  // Rounded up to whole bytes: 11 pixels at 1 bit need 2. The limit is tested before the cast
  // because Reserve takes an int.
  const std::int64_t bytes = (std::int64_t{record.count} * bitsPerPixel_ + 7) / 8;
  if (bytes > INT_MAX || rowBuffer_.Reserve(static_cast<int>(bytes)) != 0)
    return kErrOutOfMemory;
  const int result = SampleSpan(rowBuffer_.GetBytes(), record.destination.x, record.destination.y, record.count, matrix,
                                kMatrixKindUnknown);
  if (result != 0)
    return result;
  RowRecord& r = conversionRecord_;
  // Must follow the sampling: without a matrix, SampleSpan may go through CopySpan, which binds
  // this same record to the image's own format.
  if (record.destination.format != r.destination.format || record.destination.palette != r.destination.palette ||
      record.destination.paletteCount != r.destination.paletteCount || !conversionProcessor_.IsBound()) {
    conversionProcessor_.Unbind();
    r.destination.format = record.destination.format;
    r.destination.palette = record.destination.palette;
    r.destination.paletteCount = record.destination.paletteCount;
    r.source.palette = paletteEntries_;
    r.source.paletteCount = paletteCount_;
    conversionProcessor_.Bind(&conversion_, r, kRowVariantPreferMmx);
  }
  // The buffer starts with the first sampled pixel, so the position CopySpan may have left in the
  // record has to be cleared.
  r.source.row = rowBuffer_.GetBytes();
  r.source.x = 0;
  r.source.y = 0;
  r.source.palette = paletteEntries_;
  r.source.paletteCount = paletteCount_;
  r.destination.row = record.destination.row;
  r.destination.x = record.destination.x;
  r.destination.y = record.destination.y;
  r.destination.width = record.destination.width;
  r.destination.height = record.destination.height;
  r.count = record.count;
  conversionProcessor_.Run(r);
  return 0;
}

// Describes the image's pixels by address and stride for direct reading. This works only when the
// view is the storage itself, with no format or channel view between. The rows are unlocked again
// at once, so the descriptor merely borrows the memory and holds no lock. out is written only on
// success.
bool DescribeStorage(Image& image, PixelDescriptor* out)
{
  if (!image.HasPixels() || image.GetViewFormat() != image.GetStorageFormat() ||
      image.GetViewChannel() != kNoChannelView)
    return false;
  std::uint8_t* first = nullptr;
  int bitOffset = 0;
  // Reading the code examines the result, so a failed lock returns false here instead of being
  // thrown.
  if (image.LockRow(&first, 0, 0, image.GetWidth(), &bitOffset).GetCode() != 0)
    return false;
  image.UnlockRow(0);
  // The descriptor has no field for a bit offset, so an image starting in the middle of a byte
  // cannot be described.
  if (bitOffset != 0 || !first)
    return false;
  std::ptrdiff_t stride = 0;
  if (image.GetHeight() > 1) {
    std::uint8_t* second = nullptr;
    if (image.LockRow(&second, 1, 0, image.GetWidth(), &bitOffset).GetCode() != 0)
      return false;
    image.UnlockRow(1);
    // Measured from the row addresses, so it is negative when rows are stored bottom-up. An image
    // of one row keeps stride 0.
    stride = second - first;
    if (stride > INT_MAX || stride < INT_MIN)
      return false;
  }
  *out = PixelDescriptor{image.GetStorageFormat(), image.GetWidth(), image.GetHeight(), first,
                         static_cast<std::int32_t>(stride)};
  return true;
}
