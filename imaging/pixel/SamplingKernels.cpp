/*
 * Resamples an image one run of pixels at a time. MapSpan turns destination pixels into 24.8
 * source positions, a gather function collects the source pixels around each position, and a pack
 * or combine function turns the gathered buffer into destination pixels. Gather and combine have
 * to match, because the buffer layout differs: one index per byte for packed nearest neighbour,
 * interleaved 2 × 2 blocks for bilinear, planes of 4 × 4 16-bit samples for bicubic. Bilinear and
 * bicubic need the same points in both steps, since the weights come from their fractions. The
 * weight tables are shared and built on first use.
 */
#include "imaging/pixel/SamplingKernels.h"

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/KernelWindow.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// Span mapping

namespace {

// Rounds a 24.8 position and keeps it within ±kFarPosition. The limits are tested before the cast
// because converting an out-of-range double to an integer is undefined.
std::int32_t ToPosition(double value)
{
  // NaN is the one value that differs from itself. It would pass both limit tests below, so it
  // goes to the far negative side here; MapSpan can produce it when a numerator and w are both
  // zero.
  if (!(value == value))
    return -kFarPosition;
  const double rounded = std::nearbyint(value);
  if (rounded >= kFarPosition)
    return kFarPosition;
  if (rounded <= -kFarPosition)
    return -kFarPosition;
  return static_cast<std::int32_t>(rounded);
}

std::int32_t ToPosition(std::int64_t value)
{
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -kFarPosition, kFarPosition));
}

} // namespace

// Maps pixels x .. x + count - 1 of row y through the cheapest path the matrix allows; a null
// matrix counts as identity. With identity, x = 10 gives 2560, 2816, 3072 and so on.
void MapSpan(SamplePoint* points, int count, int x, int y, const Matrix3* matrix)
{
  if (count <= 0)
    return;
  if (!matrix || MatrixIsIdentity(matrix)) {
    // Multiplying in 64 bits keeps a large x or y from overflowing before ToPosition clamps it.
    const std::int32_t row = ToPosition(std::int64_t{y} * 256);
    for (int i = 0; i < count; ++i)
      points[i] = SamplePoint{ToPosition((std::int64_t{x} + i) * 256), row};
    return;
  }
  const double* m = matrix->m;
  // The factor 256 is already in u and v, so a step of one pixel to the right is a plain addition.
  // Only the stored copy is rounded to whole units; the running values keep their fractions.
  double u = (m[0] * x + m[1] * y + m[2]) * 256.0;
  double v = (m[3] * x + m[4] * y + m[5]) * 256.0;
  const double du = m[0] * 256.0;
  const double dv = m[3] * 256.0;
  if (MatrixIsAffine(matrix)) {
    for (int i = 0; i < count; ++i) {
      points[i] = SamplePoint{ToPosition(u), ToPosition(v)};
      u += du;
      v += dv;
    }
    return;
  }
  // w stays unscaled, so u / w is still in 24.8 units. A w of zero yields infinity or NaN, which
  // ToPosition turns into a far position.
  double w = m[6] * x + m[7] * y + m[8];
  for (int i = 0; i < count; ++i) {
    const double reciprocal = 1.0 / w;
    points[i] = SamplePoint{ToPosition(u * reciprocal), ToPosition(v * reciprocal)};
    u += du;
    v += dv;
    w += m[6];
  }
}

// ---------------------------------------------------------------------------
// Reading the source

namespace {

// The row is widened first so that its product with the stride cannot overflow int in a large
// image.
const std::uint8_t* RowAt(const PixelDescriptor& image, int row)
{
  return image.bits + static_cast<std::ptrdiff_t>(row) * image.stride;
}

const std::uint8_t* PixelAt(const PixelDescriptor& image, int column, int row, int bytesPerPixel)
{
  return RowAt(image, row) + static_cast<std::ptrdiff_t>(column) * bytesPerPixel;
}

// The leftmost pixel of a byte sits in its highest bits: 1-bit column 10 is bit 5 of byte 1, and
// 4-bit column 3 is the low nibble of byte 1.
int IndexAt(const PixelDescriptor& image, int column, int row)
{
  const std::uint8_t* bytes = RowAt(image, row);
  switch (image.format) {
  case PixelFormat::Indexed1:
    return (bytes[column / 8] >> (7 - column % 8)) & 1;
  case PixelFormat::Indexed4:
    return column % 2 == 0 ? bytes[column / 2] >> 4 : bytes[column / 2] & 0x0F;
  default:
    return bytes[column];
  }
}

// The background pixel's bytes, lowest first.
struct Background {
  // Shifting gives the same order on every processor: 0x11223344 becomes 44, 33, 22, 11. Narrower
  // pixels take just the leading bytes.
  explicit Background(std::uint32_t packed)
  {
    for (int i = 0; i < 4; ++i)
      bytes[i] = static_cast<std::uint8_t>(packed >> (8 * i));
  }
  std::uint8_t bytes[4];
};

// A coordinate brought inside 0 .. size - 1 (24.8 units) by the edge mode,
// or -1 for the background.
std::int64_t EdgeCoordinate(std::int64_t c, std::int64_t size, int edgeMode)
{
  if (c >= 0 && c < size)
    return c;
  switch (edgeMode) {
  // The remainder takes the sign of c, so a negative one is moved up by one size: with four
  // columns (size 1024), -300 becomes 724, which is in column 2.
  case kEdgeWrap: {
    const std::int64_t m = c % size;
    return m < 0 ? m + size : m;
  }
  case kEdgeConstant:
    return -1;
  // Folds the distance from 0 into a period of 2 × last and reflects its second half. With size
  // 1024, last is 1023, so 1024 returns 1022 and -1 returns 1. A last of 0 would make the period
  // zero, hence the early return.
  case kEdgeMirror: {
    const std::int64_t last = size - 1;
    if (last == 0)
      return 0;
    const std::int64_t t = (c < 0 ? -c : c) % (2 * last);
    return last - (t > last ? t - last : last - t);
  }
  default:
    return std::clamp<std::int64_t>(c, 0, size - 1);
  }
}

// Where one tap at (x, y) reads: false for the background.
bool EdgeFetch(const PixelDescriptor& image, std::int64_t x, std::int64_t y, int edgeMode, int* column, int* row)
{
  const std::int64_t width = std::int64_t{image.width} * 256;
  const std::int64_t height = std::int64_t{image.height} * 256;
  const std::int64_t ex = EdgeCoordinate(x, width, edgeMode);
  const std::int64_t ey = EdgeCoordinate(y, height, edgeMode);
  // Only kEdgeConstant produces -1, and one axis outside is enough for background. Past this test
  // both coordinates are non-negative, so the divisions round down; column and row are written
  // only when the result is true.
  if (ex < 0 || ey < 0)
    return false;
  *column = static_cast<int>(ex / 256);
  *row = static_cast<int>(ey / 256);
  return true;
}

// A palette colour as B, G, R, 255; black beyond the palette.
void PaletteColor(std::uint8_t* out, const RGBQUAD* palette, int paletteCount, int index)
{
  if (palette && index >= 0 && index < paletteCount) {
    out[0] = palette[index].rgbBlue;
    out[1] = palette[index].rgbGreen;
    out[2] = palette[index].rgbRed;
  } else {
    out[0] = out[1] = out[2] = 0;
  }
  out[3] = 255;
}

// ---------------------------------------------------------------------------
// Nearest neighbour

// The column and row of a point when they lie inside the source.
bool NearestInside(const PixelDescriptor& image, const SamplePoint& p, int hint, int* column, int* row)
{
  *column = p.x / 256;
  *row = p.y / 256;
  // With this hint the caller vouches for every point, and the range test is skipped. A point
  // outside the image would then be read from memory beyond it.
  if (hint == kHintInterior)
    return true;
  return *column >= 0 && *column < image.width && *row >= 0 && *row < image.height;
}

// Copies one whole pixel per point, so the output already has the layout of finished pixels. A
// point that fails the range test takes the low Bytes bytes of background.
template <int Bytes>
void GatherNearestBytes(std::uint8_t* destination, const PixelDescriptor& image, const SamplePoint* points, int count,
                        int hint, std::uint32_t background)
{
  const Background bg(background);
  for (int i = 0; i < count; ++i, destination += Bytes) {
    int column;
    int row;
    const std::uint8_t* pixel =
        NearestInside(image, points[i], hint, &column, &row) ? PixelAt(image, column, row, Bytes) : bg.bytes;
    std::memcpy(destination, pixel, Bytes);
  }
}

// Writes one index per byte even when the source is packed; PackIndices1 or PackIndices4 squeezes
// them together afterwards. The background is itself an index here, cut to its low 8 bits.
void GatherNearestIndices(std::uint8_t* destination, const PixelDescriptor& image, const SamplePoint* points, int count,
                          int hint, std::uint32_t background)
{
  for (int i = 0; i < count; ++i) {
    int column;
    int row;
    destination[i] = NearestInside(image, points[i], hint, &column, &row)
                         ? static_cast<std::uint8_t>(IndexAt(image, column, row))
                         : static_cast<std::uint8_t>(background);
  }
}

} // namespace

// The gather functions share one parameter list. Nearest neighbour leaves the palette and the edge
// mode unused, because indices are copied without becoming colours and there are no neighbouring
// taps to place.
void GatherNearest1(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                    const SamplePoint* points, int count, int, int hint, int, std::uint32_t background)
{
  GatherNearestIndices(destination, image, points, count, hint, background);
}

void GatherNearest4(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                    const SamplePoint* points, int count, int, int hint, int, std::uint32_t background)
{
  GatherNearestIndices(destination, image, points, count, hint, background);
}

void GatherNearest8(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                    const SamplePoint* points, int count, int, int hint, int, std::uint32_t background)
{
  GatherNearestBytes<1>(destination, image, points, count, hint, background);
}

void GatherNearest16(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                     const SamplePoint* points, int count, int, int hint, int, std::uint32_t background)
{
  GatherNearestBytes<2>(destination, image, points, count, hint, background);
}

void GatherNearest24(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                     const SamplePoint* points, int count, int, int hint, int, std::uint32_t background)
{
  GatherNearestBytes<3>(destination, image, points, count, hint, background);
}

void GatherNearest32(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                     const SamplePoint* points, int count, int, int hint, int, std::uint32_t background)
{
  GatherNearestBytes<4>(destination, image, points, count, hint, background);
}

// Pixel i = 10 uses mask 0x20 in byte 1. Each bit is merged into the existing byte, so when count
// is not a multiple of 8 the rest of the last byte keeps its value. Only the lowest bit of an
// index counts.
void PackIndices1(std::uint8_t* destination, const std::uint8_t* gathered, const PixelDescriptor&, SharedPalette*, int,
                  const SamplePoint*, int count)
{
  for (int i = 0; i < count; ++i) {
    const unsigned mask = 0x80u >> (i % 8);
    std::uint8_t& byte = destination[i / 8];
    byte = static_cast<std::uint8_t>((gathered[i] & 1) ? (byte | mask) : (byte & ~mask));
  }
}

// Even pixels fill the high nibble and odd ones the low nibble, each leaving the other half alone,
// so an odd count preserves the last low nibble.
void PackIndices4(std::uint8_t* destination, const std::uint8_t* gathered, const PixelDescriptor&, SharedPalette*, int,
                  const SamplePoint*, int count)
{
  for (int i = 0; i < count; ++i) {
    const unsigned nibble = gathered[i] & 0x0Fu;
    std::uint8_t& byte = destination[i / 2];
    byte = static_cast<std::uint8_t>(i % 2 == 0 ? ((byte & 0x0Fu) | (nibble << 4)) : ((byte & 0xF0u) | nibble));
  }
}

// ---------------------------------------------------------------------------
// Weight tables

namespace {

// One entry per pair of phases, numbered fy × kPhaseCount + fx. A bilinear entry holds 4 weights
// summing to 256, a bicubic entry 16 weights summing to 16384, both row by row from the top left,
// the order in which the gather functions store their taps.
struct WeightTables {
  std::uint16_t bilinear[kPhaseCount * kPhaseCount * 4];
  std::int16_t bicubic[kPhaseCount * kPhaseCount * 16];
};

// The cubic convolution with parameter -1 for the neighbours at -1, 0, +1, +2.
double CubicWeight(int tap, double t)
{
  // At t = 0 the four weights are 0, 1, 0, 0, which reproduces the pixel itself; at t = 0.5 they
  // are -0.125, 0.625, 0.625, -0.125. The negative outer taps can push a result outside 0 .. 255.
  switch (tap) {
  case 0:
    return -t + 2 * t * t - t * t * t;
  case 1:
    return 1 - 2 * t * t + t * t * t;
  case 2:
    return t + t * t - t * t * t;
  default:
    return -t * t + t * t * t;
  }
}

// The first call fills both tables. call_once makes concurrent first callers wait until they are
// complete; afterwards they are only read, so no further locking is needed.
const WeightTables& Weights()
{
  static WeightTables tables;
  static std::once_flag built;
  std::call_once(built, [] {
    for (int fy = 0; fy < kPhaseCount; ++fy) {
      for (int fx = 0; fx < kPhaseCount; ++fx) {
        const int entry = fy * kPhaseCount + fx;
        std::uint16_t* b = tables.bilinear + entry * 4;
        // Phases count 1/32 pixel, so the full weight is 32 × 32 / 4 = 256. For fx = 8 and fy = 16
        // the entry is 96, 32, 96, 32.
        b[0] = static_cast<std::uint16_t>((32 - fy) * (32 - fx) / 4);
        b[1] = static_cast<std::uint16_t>((32 - fy) * fx / 4);
        b[2] = static_cast<std::uint16_t>(fy * (32 - fx) / 4);
        // The last weight is the remainder and absorbs the truncation of the others: for fx = fy =
        // 1 those are 240, 7 and 7, which leaves 2. The combine step relies on the exact sum of
        // 256 to stay within a byte.
        b[3] = static_cast<std::uint16_t>(256 - b[0] - b[1] - b[2]);

        std::int16_t* c = tables.bicubic + entry * 16;
        int sum = 0;
        for (int j = 0; j < 4; ++j) {
          for (int i = 0; i < 4; ++i) {
            // Row weight times column weight, with 16384 standing for 1.0, which still fits in a
            // signed 16-bit value. For fx = 16 and fy = 0, row 1 holds -2048, 10240, 10240, -2048
            // and the other rows are 0.
            const double w = CubicWeight(j, fy / 32.0) * CubicWeight(i, fx / 32.0) * 16384.0;
            c[j * 4 + i] = static_cast<std::int16_t>(w);
            sum += c[j * 4 + i];
          }
        }
        // The pixel's own weight takes what truncation left over, so every
        // entry sums to exactly 16384 and a flat area stays flat.
        c[5] = static_cast<std::int16_t>(c[5] + 16384 - sum);
      }
    }
  });
  return tables;
}

} // namespace

// The result points into static storage, so callers neither free it nor need to fetch it again for
// each row.
const std::uint16_t* GetBilinearWeights()
{
  return Weights().bilinear;
}

const std::int16_t* GetBicubicWeights()
{
  return Weights().bicubic;
}

// ---------------------------------------------------------------------------
// Bilinear

namespace {

// True when the pixel and its right and lower neighbours all exist, so the block can be read
// without edge handling. With width 4, p.x may go up to 767, which is column 2 with neighbour 3.
bool BilinearBlockInside(const PixelDescriptor& image, const SamplePoint& p)
{
  return p.x >= 0 && std::int64_t{p.x} + 256 < std::int64_t{image.width} * 256 && p.y >= 0 &&
         std::int64_t{p.y} + 256 < std::int64_t{image.height} * 256;
}

// A block that cannot reach the source in edge mode 2 is all background.
bool BlockMissesSource(const PixelDescriptor& image, const SamplePoint& p, int before, int after)
{
  // before and after are how far the outermost taps reach from the point. With after = 256, x =
  // -257 misses while -256 still touches column 0. Testing each tap would give the same
  // background; this saves the work.
  const std::int64_t x = p.x;
  const std::int64_t y = p.y;
  return x + after < 0 || x - before >= std::int64_t{image.width} * 256 || y + after < 0 ||
         y - before >= std::int64_t{image.height} * 256;
}

// Stores four whole pixels per point in the order top left, top right, bottom left, bottom right.
template <int Bytes>
void GatherBilinearBytes(std::uint8_t* destination, const PixelDescriptor& image, const SamplePoint* points, int count,
                         int hint, int edgeMode, std::uint32_t background)
{
  const Background bg(background);
  for (int i = 0; i < count; ++i, destination += 4 * Bytes) {
    const SamplePoint& p = points[i];
    if (hint == kHintInterior || BilinearBlockInside(image, p)) {
      const std::uint8_t* top = PixelAt(image, p.x / 256, p.y / 256, Bytes);
      const std::uint8_t* bottom = top + image.stride;
      // The two pixels of a row are adjacent in memory, so one copy takes both.
      std::memcpy(destination, top, 2 * Bytes);
      std::memcpy(destination + 2 * Bytes, bottom, 2 * Bytes);
      continue;
    }
    const bool misses = edgeMode == kEdgeConstant && BlockMissesSource(image, p, 0, 256);
    // Bit 0 of k steps right and bit 1 steps down. Each tap goes through the edge mode by itself,
    // so a block may span both borders: with width 4 and wrapping, p.x = 800 reads column 3, and
    // its right tap at 1056 wraps to 32, column 0.
    for (int k = 0; k < 4; ++k) {
      int column = 0;
      int row = 0;
      const bool inside = !misses && EdgeFetch(image, std::int64_t{p.x} + 256 * (k & 1),
                                               std::int64_t{p.y} + 256 * (k >> 1), edgeMode, &column, &row);
      std::memcpy(destination + k * Bytes, inside ? PixelAt(image, column, row, Bytes) : bg.bytes, Bytes);
    }
  }
}

template <int Bytes>
void CombineBilinearBytes(std::uint8_t* destination, const std::uint8_t* gathered, const SamplePoint* points, int count)
{
  const std::uint16_t* table = GetBilinearWeights();
  for (int i = 0; i < count; ++i, destination += Bytes, gathered += 4 * Bytes) {
    const std::uint16_t* w = table + (SamplePhase(points[i].y) * kPhaseCount + SamplePhase(points[i].x)) * 4;
    for (int c = 0; c < Bytes; ++c) {
      // Adding 128, half the weight scale, rounds to nearest. Since the weights sum to 256, the
      // largest sum is 255 × 256 + 128 = 65408, which shifts down to 255, so no clamp is needed.
      const unsigned sum = w[0] * gathered[c] + w[1] * gathered[Bytes + c] + w[2] * gathered[2 * Bytes + c] +
                           w[3] * gathered[3 * Bytes + c] + 128u;
      destination[c] = static_cast<std::uint8_t>(sum >> 8);
    }
  }
}

} // namespace

// Each point takes four pixels of buffer space: 4 bytes here, and 8, 12 and 16 in the wider
// variants.
void GatherBilinear8(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                     const SamplePoint* points, int count, int, int hint, int edgeMode, std::uint32_t background)
{
  GatherBilinearBytes<1>(destination, image, points, count, hint, edgeMode, background);
}

void GatherBilinear16(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                      const SamplePoint* points, int count, int, int hint, int edgeMode, std::uint32_t background)
{
  GatherBilinearBytes<2>(destination, image, points, count, hint, edgeMode, background);
}

void GatherBilinear24(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                      const SamplePoint* points, int count, int, int hint, int edgeMode, std::uint32_t background)
{
  GatherBilinearBytes<3>(destination, image, points, count, hint, edgeMode, background);
}

void GatherBilinear32(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                      const SamplePoint* points, int count, int, int hint, int edgeMode, std::uint32_t background)
{
  GatherBilinearBytes<4>(destination, image, points, count, hint, edgeMode, background);
}

// Index numbers cannot be averaged, so every tap is expanded to its palette colour here, 16 bytes
// per point. CombineBilinearIndexed later turns the blended colour back into an index.
void GatherBilinearIndexed(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD* palette,
                           int paletteCount, const SamplePoint* points, int count, int, int hint, int edgeMode,
                           std::uint32_t background)
{
  const int backgroundIndex = static_cast<int>(background & 0xFF);
  for (int i = 0; i < count; ++i, destination += 16) {
    const SamplePoint& p = points[i];
    const bool direct = hint == kHintInterior || BilinearBlockInside(image, p);
    const bool misses = !direct && edgeMode == kEdgeConstant && BlockMissesSource(image, p, 0, 256);
    // A direct block uses the preset column and row as they are; otherwise EdgeFetch replaces
    // them. A tap that misses keeps the background index, which also goes through the palette and
    // so comes out black when it lies beyond the last entry.
    for (int k = 0; k < 4; ++k) {
      int column = p.x / 256 + (k & 1);
      int row = p.y / 256 + (k >> 1);
      int index = backgroundIndex;
      if (direct || (!misses && EdgeFetch(image, std::int64_t{p.x} + 256 * (k & 1), std::int64_t{p.y} + 256 * (k >> 1),
                                          edgeMode, &column, &row)))
        index = IndexAt(image, column, row);
      PaletteColor(destination + 4 * k, palette, paletteCount, index);
    }
  }
}

void CombineBilinear8(std::uint8_t* destination, const std::uint8_t* gathered, const PixelDescriptor&, SharedPalette*,
                      int, const SamplePoint* points, int count)
{
  CombineBilinearBytes<1>(destination, gathered, points, count);
}

void CombineBilinear16(std::uint8_t* destination, const std::uint8_t* gathered, const PixelDescriptor&, SharedPalette*,
                       int, const SamplePoint* points, int count)
{
  CombineBilinearBytes<2>(destination, gathered, points, count);
}

void CombineBilinear24(std::uint8_t* destination, const std::uint8_t* gathered, const PixelDescriptor&, SharedPalette*,
                       int, const SamplePoint* points, int count)
{
  CombineBilinearBytes<3>(destination, gathered, points, count);
}

void CombineBilinear32(std::uint8_t* destination, const std::uint8_t* gathered, const PixelDescriptor&, SharedPalette*,
                       int, const SamplePoint* points, int count)
{
  CombineBilinearBytes<4>(destination, gathered, points, count);
}

// Blends the four palette colours, searches the palette for the entry nearest to the result and
// stores its index in the packing that image.format asks for.
void CombineBilinearIndexed(std::uint8_t* destination, const std::uint8_t* gathered, const PixelDescriptor& image,
                            SharedPalette* palette, int, const SamplePoint* points, int count)
{
  const std::uint16_t* table = GetBilinearWeights();
  for (int i = 0; i < count; ++i, gathered += 16) {
    const std::uint16_t* w = table + (SamplePhase(points[i].y) * kPhaseCount + SamplePhase(points[i].x)) * 4;
    int bgr[3];
    // Only blue, green and red are blended; the fourth byte of each tap is the constant 255 and
    // serves as padding.
    for (int c = 0; c < 3; ++c) {
      bgr[c] = static_cast<int>(
          (w[0] * gathered[c] + w[1] * gathered[4 + c] + w[2] * gathered[8 + c] + w[3] * gathered[12 + c] + 128u) >> 8);
    }
    // The search takes red first, the reverse of the buffer's order. Without a palette every pixel
    // gets index 0.
    const int index = palette ? palette->FindNearestRgb(bgr[2], bgr[1], bgr[0]) : 0;
    switch (image.format) {
    case PixelFormat::Indexed1: {
      const unsigned mask = 0x80u >> (i % 8);
      std::uint8_t& byte = destination[i / 8];
      // Any non-zero index sets the bit, unlike PackIndices1, which looks at the lowest bit alone.
      byte = static_cast<std::uint8_t>(index != 0 ? (byte | mask) : (byte & ~mask));
      break;
    }
    case PixelFormat::Indexed4: {
      const unsigned nibble = static_cast<unsigned>(index) & 0x0Fu;
      std::uint8_t& byte = destination[i / 2];
      byte = static_cast<std::uint8_t>(i % 2 == 0 ? ((byte & 0x0Fu) | (nibble << 4)) : ((byte & 0xF0u) | nibble));
      break;
    }
    default:
      destination[i] = static_cast<std::uint8_t>(index);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Bicubic

namespace {

// The 4 × 4 block reaches one pixel back and two ahead. With width 8, p.x must lie in 256 .. 1535,
// which is columns 1 to 5.
bool BicubicBlockInside(const PixelDescriptor& image, const SamplePoint& p)
{
  return p.x >= 256 && std::int64_t{p.x} + 512 < std::int64_t{image.width} * 256 && p.y >= 256 &&
         std::int64_t{p.y} + 512 < std::int64_t{image.height} * 256;
}

// Stores each channel as its own run of 16 samples, widened to 16 bits, so that the combine step
// can multiply a run directly by the 16 weights. Channel 1, row 2, column 3 lands at 16 + 8 + 3 =
// 27. The destination must be aligned for 16-bit access.
template <int Bytes>
void GatherBicubicBytes(std::uint8_t* destination, const PixelDescriptor& image, const SamplePoint* points, int count,
                        int hint, int edgeMode, std::uint32_t background)
{
  const Background bg(background);
  auto* out = reinterpret_cast<std::int16_t*>(destination);
  for (int i = 0; i < count; ++i, out += 16 * Bytes) {
    const SamplePoint& p = points[i];
    if (hint == kHintInterior || BicubicBlockInside(image, p)) {
      const int column = p.x / 256 - 1;
      const int row = p.y / 256 - 1;
      for (int j = 0; j < 4; ++j) {
        const std::uint8_t* pixel = PixelAt(image, column, row + j, Bytes);
        for (int k = 0; k < 4; ++k, pixel += Bytes) {
          for (int c = 0; c < Bytes; ++c)
            out[c * 16 + j * 4 + k] = pixel[c];
        }
      }
      continue;
    }
    // The reach of 256 back and 512 ahead matches the tap offsets k - 1 and j - 1, which run from
    // -1 to 2 pixels.
    const bool misses = edgeMode == kEdgeConstant && BlockMissesSource(image, p, 256, 512);
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) {
        int column = 0;
        int row = 0;
        const bool inside = !misses && EdgeFetch(image, std::int64_t{p.x} + 256 * (k - 1),
                                                 std::int64_t{p.y} + 256 * (j - 1), edgeMode, &column, &row);
        const std::uint8_t* pixel = inside ? PixelAt(image, column, row, Bytes) : bg.bytes;
        for (int c = 0; c < Bytes; ++c)
          out[c * 16 + j * 4 + k] = pixel[c];
      }
    }
  }
}

// Adds half of the weight scale, divides the scale out and clamps, because negative weights let
// sums leave the byte range. At fx = 16 and fy = 0, samples 0, 255, 255, 0 in row 1 give 319,
// stored as 255.
std::uint8_t BicubicByte(int sum)
{
  const int value = (sum + 8192) / 16384;
  return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

void CombineBicubicPlain(std::uint8_t* destination, const std::int16_t* samples, int channels,
                         const SamplePoint* points, int count)
{
  const std::int16_t* table = GetBicubicWeights();
  for (int i = 0; i < count; ++i) {
    const std::int16_t* w = table + (SamplePhase(points[i].y) * kPhaseCount + SamplePhase(points[i].x)) * 16;
    // samples runs on through channels and points without a reset, so channels must equal the
    // bytes per pixel used by the gather step.
    for (int c = 0; c < channels; ++c, samples += 16) {
      int sum = 0;
      for (int k = 0; k < 16; ++k)
        sum += w[k] * samples[k];
      *destination++ = BicubicByte(sum);
    }
  }
}

#if defined(__SSE2__)
// Pairs of 16-bit products summed into 32 bits, then a shift: the shift
// floors where the plain division truncates, which differs only for sums
// below zero, and those clamp to 0 either way.
void CombineBicubicSimd(std::uint8_t* destination, const std::int16_t* samples, int channels, const SamplePoint* points,
                        int count)
{
  const std::int16_t* table = GetBicubicWeights();
  const __m128i round = _mm_set1_epi32(8192);
  for (int i = 0; i < count; ++i) {
    const std::int16_t* w = table + (SamplePhase(points[i].y) * kPhaseCount + SamplePhase(points[i].x)) * 16;
    // Unaligned loads are needed, as neither the table entries nor the gathered samples are
    // promised to start on a 16-byte boundary.
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
    for (int c = 0; c < channels; ++c, samples += 16) {
      const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
      const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 8));
      // Each multiply-add yields four partial sums. The two shuffles then add the other half and
      // the neighbouring lane, which leaves the full total in every lane.
      __m128i sum = _mm_add_epi32(_mm_madd_epi16(s0, w0), _mm_madd_epi16(s1, w1));
      sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
      sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
      const __m128i value = _mm_srai_epi32(_mm_add_epi32(sum, round), 14);
      // The saturating packs take the place of the clamp in BicubicByte: 319 becomes 255 and a
      // negative value becomes 0.
      const __m128i packed = _mm_packs_epi32(value, value);
      *destination++ = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)) & 0xFF);
    }
  }
}
#endif

} // namespace

// Each byte of a pixel becomes 16 samples of 16 bits, so one point fills 32 bytes here, and 64, 96
// and 128 bytes in the wider variants.
void GatherBicubic8(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                    const SamplePoint* points, int count, int, int hint, int edgeMode, std::uint32_t background)
{
  GatherBicubicBytes<1>(destination, image, points, count, hint, edgeMode, background);
}

void GatherBicubic16(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                     const SamplePoint* points, int count, int, int hint, int edgeMode, std::uint32_t background)
{
  GatherBicubicBytes<2>(destination, image, points, count, hint, edgeMode, background);
}

void GatherBicubic24(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                     const SamplePoint* points, int count, int, int hint, int edgeMode, std::uint32_t background)
{
  GatherBicubicBytes<3>(destination, image, points, count, hint, edgeMode, background);
}

void GatherBicubic32(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD*, int,
                     const SamplePoint* points, int count, int, int hint, int edgeMode, std::uint32_t background)
{
  GatherBicubicBytes<4>(destination, image, points, count, hint, edgeMode, background);
}

// One function serves all four gather widths, with bytesPerPixel telling how many planes each
// point has.
void CombineBicubic(std::uint8_t* destination, const std::uint8_t* gathered, const PixelDescriptor&, SharedPalette*,
                    int bytesPerPixel, const SamplePoint* points, int count)
{
  const auto* samples = reinterpret_cast<const std::int16_t*>(gathered);
  const int channels = std::clamp(bytesPerPixel, 1, 4);
#if defined(__SSE2__)
  // The SIMD loop is compiled in only for SSE2 builds, and HasMmx can still turn it off at run
  // time. Both loops produce the same bytes, so the choice affects speed alone.
  if (HasMmx()) {
    CombineBicubicSimd(destination, samples, channels, points, count);
    return;
  }
#endif
  CombineBicubicPlain(destination, samples, channels, points, count);
}
