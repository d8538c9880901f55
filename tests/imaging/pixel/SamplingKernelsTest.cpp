/*
 * Tests the stages that resample a row of pixels. MapSpan turns destination positions into source
 * positions in 1/256 pixel, a gather kernel reads the neighbours of each position into a buffer,
 * and a combine or pack kernel turns that buffer into output pixels using the same points. The
 * blending stages take their weights from tables with 32 phases per axis. Some tests check one
 * stage against values worked by hand; others chain stages and expect the source colour back, or
 * the same result from two kernels.
 */
#include "imaging/pixel/SamplingKernels.h"

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/KernelWindow.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// Pixels held by the test, described for the kernels.
struct Source {
  // The caller gives the row size, so it can include padding: two 24-bit pixels are used with rows
  // of 8 bytes. The pixels start as zero.
  Source(std::int32_t format, int width, int height, int bytesPerRow)
      : pixels(static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(height))
  {
    // The descriptor points into this object's own vector. A move keeps that buffer, so Numbered
    // can return a Source by value, but the descriptor of a copy would still point at the pixels
    // of the first object.
    descriptor = PixelDescriptor{format, width, height, pixels.data(), bytesPerRow};
  }
  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * descriptor.stride; }

  Bytes pixels;
  PixelDescriptor descriptor;
};

// A Grey8 source whose pixel (x, y) is 10 y + x + 1.
Source Numbered(int width, int height)
{
  // Pixel (2, 1) is 13, so a value tells its row and column. This holds up to 10 columns, and the
  // values must stay within a byte.
  Source source(PF::Grey8, width, height, width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      source.Row(y)[x] = static_cast<std::uint8_t>(10 * y + x + 1);
  }
  return source;
}

// ---------------------------------------------------------------------------
// Span mapping

TEST(SamplingKernelsTest, MapSpanIdentityAffineAndPerspective)
{
  std::vector<SamplePoint> points(4);
  // A null matrix means identity. The span starts at x = 5, y = 7, which is 1280 and 1792 in units
  // of 1/256 pixel.
  MapSpan(points.data(), 4, 5, 7, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(points[i].x, 1280 + 256 * i);
    EXPECT_EQ(points[i].y, 1792);
  }

  // Half a pixel to the right: every position has the fraction 128.
  Matrix3 shift;
  MatrixSetIdentity(&shift);
  // The matrix is stored by rows, so m[2] is the shift in x: 0.5 × 256 = 128.
  shift.m[2] = 0.5;
  MapSpan(points.data(), 4, 0, 3, &shift);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(points[i].x, 256 * i + 128);
    EXPECT_EQ(points[i].x & 255, 128);
    EXPECT_EQ(points[i].y, 768);
  }

  // Scale by 1/3 across: positions are rounded to nearest, ties to even.
  Matrix3 third;
  MatrixSetIdentity(&third);
  third.m[0] = 1.0 / 3.0;
  MapSpan(points.data(), 4, 0, 0, &third);
  EXPECT_EQ(points[1].x, 85);  // 85.33
  EXPECT_EQ(points[2].x, 171); // 170.67
  EXPECT_EQ(points[3].x, 256);

  // Perspective: each position divided by its own w.
  Matrix3 perspective{{2.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.5, 0.0, 1.0}};
  // The rows give x' = 2x + 1, y' = y and w = x / 2 + 1. At x = 3, y = 2 the position is 7 × 256 /
  // 2.5 = 716.8, so 717, and 512 / 2.5 = 204.8, so 205.
  MapSpan(points.data(), 4, 1, 2, &perspective);
  for (int i = 0; i < 4; ++i) {
    const double x = 1 + i;
    const double w = 0.5 * x + 1.0;
    EXPECT_EQ(points[i].x, static_cast<int>(std::nearbyint((2 * x + 1) * 256 / w))) << i;
    EXPECT_EQ(points[i].y, static_cast<int>(std::nearbyint(2 * 256 / w))) << i;
  }
}

// Converting a double that doesn't fit an int is undefined in C++, so positions have to be limited
// before the conversion. Here 1e12 × 256 is far beyond the range of a 32-bit int.
TEST(SamplingKernelsTest, MapSpanHoldsPositionsFarOutsideInRange)
{
  std::vector<SamplePoint> points(3);
  Matrix3 huge;
  MatrixSetIdentity(&huge);
  huge.m[0] = 1e12;
  MapSpan(points.data(), 3, 1, 0, &huge);
  EXPECT_EQ(points[0].x, kFarPosition);
  // A perspective row through w = 0 gives no undefined conversion.
  Matrix3 vanishing{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, -1.0}};
  // Here w = x - 1, so the middle point divides by zero. The point after it must come out right
  // again, which shows that one bad position doesn't spoil the rest of the span.
  MapSpan(points.data(), 3, 0, 0, &vanishing);
  EXPECT_EQ(points[1].x, kFarPosition);  // 256 / 0
  EXPECT_EQ(points[1].y, -kFarPosition); // 0 / 0: not a number
  EXPECT_EQ(points[2].x, 512);           // w = 1 again
  // A count of zero with a null matrix is a valid call; it only has to return.
  MapSpan(points.data(), 0, 0, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Weight tables

TEST(SamplingKernelsTest, WeightTablesHoldTheirTellingValues)
{
  const std::uint16_t* bilinear = GetBilinearWeights();
  // An entry holds four weights in the order top left, top right, bottom left, bottom right, with
  // the vertical phase as the slower index. Phases (5, 7) are entry 5 × 32 + 7 = 167, which starts
  // at weight 668.
  auto bl = [bilinear](int fy, int fx) {
    const std::uint16_t* w = bilinear + (fy * 32 + fx) * 4;
    return std::vector<int>{w[0], w[1], w[2], w[3]};
  };
  EXPECT_EQ(bl(0, 0), (std::vector<int>{256, 0, 0, 0}));
  EXPECT_EQ(bl(0, 16), (std::vector<int>{128, 128, 0, 0}));
  EXPECT_EQ(bl(16, 0), (std::vector<int>{128, 0, 128, 0}));
  // (27 × 25) / 4 = 168.75, (27 × 7) / 4 = 47.25, (5 × 25) / 4 = 31.25: the
  // last weight takes what truncation left.
  EXPECT_EQ(bl(5, 7), (std::vector<int>{168, 47, 31, 10}));
  // The first three weights are 1 / 4, 31 / 4 and 31 / 4, cut to 0, 7 and 7. The last is 256 - 14
  // = 242, where its own product, 961 / 4, would give 240.
  EXPECT_EQ(bl(31, 31), (std::vector<int>{0, 7, 7, 242}));

  const std::int16_t* bicubic = GetBicubicWeights();
  // At phase 0 only sample 5 counts, which is row 1, column 1 of the 4 × 4 block and so the pixel
  // itself. The weight 16384 stands for 1.
  const std::int16_t* zero = bicubic;
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(zero[k], k == 5 ? 16384 : 0) << k;
  // Phase 16 in both directions: t = 1/2 gives (-1/8, 5/8, 5/8, -1/8) per
  // direction, exact in 14 bits.
  const std::int16_t* half = bicubic + (16 * 32 + 16) * 16;
  // Each weight is the product of its row and column weights times 16384: 1/64 gives 256, -5/64
  // gives -1280 and 25/64 gives 6400.
  EXPECT_EQ(half[0], 256);
  EXPECT_EQ(half[1], -1280);
  EXPECT_EQ(half[5], 6400);
  EXPECT_EQ(half[15], 256);

  // Each entry must add up to exactly 1 in its own scale. If a sum were off, areas of one colour
  // could change shade when resampled.
  for (int entry = 0; entry < 32 * 32; ++entry) {
    int bilinearSum = 0;
    for (int k = 0; k < 4; ++k)
      bilinearSum += bilinear[entry * 4 + k];
    int bicubicSum = 0;
    for (int k = 0; k < 16; ++k)
      bicubicSum += bicubic[entry * 16 + k];
    ASSERT_EQ(bilinearSum, 256) << entry;
    ASSERT_EQ(bicubicSum, 16384) << entry;
  }
}

TEST(SamplingKernelsTest, WeightTablesAreBuiltOnceAcrossThreads)
{
  std::vector<const std::int16_t*> cubic(6);
  std::vector<const std::uint16_t*> linear(6);
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    // Each thread writes only its own element, so the vectors need no lock. The index is captured
    // by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      cubic[i] = GetBicubicWeights();
      linear[i] = GetBilinearWeights();
    });
  }
  for (auto& t : threads)
    t.join();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(cubic[i], GetBicubicWeights());
    EXPECT_EQ(linear[i], GetBilinearWeights());
  }
}

// ---------------------------------------------------------------------------
// Nearest neighbour

TEST(SamplingKernelsTest, NearestReadsTruncatedColumnsAndTheBackgroundOutside)
{
  Source source = Numbered(4, 3);
  // Division by 256 drops the fraction toward zero. The second point is column 3, row 2, so 24;
  // the third is column 4 and the fourth row -1, both outside; the last is column 1, row 1, so 12.
  const SamplePoint points[] = {{-100, 0}, {3 * 256 + 255, 2 * 256}, {4 * 256, 0}, {0, -256}, {300, 300}};
  Bytes out(5);
  GatherNearest8(out.data(), source.descriptor, nullptr, 0, points, 5, 1, 0, kEdgeConstant, 0xEE);
  // -100 is column 0 by truncation.
  EXPECT_EQ(out, Bytes({1, 24, 0xEE, 0xEE, 12}));

  // 24-bit pixels and their background, byte for byte.
  Source colour(PF::Bgr24, 2, 1, 8);
  const std::uint8_t bgr[] = {1, 2, 3, 4, 5, 6};
  std::copy(bgr, bgr + 6, colour.Row(0));
  Bytes pixels(9);
  // -300 truncates to column -1, so the middle pixel is background. The background colour is
  // stored with its lowest byte first, so 0x00A0B0C0 comes out as C0, B0, A0.
  const SamplePoint spots[] = {{256, 0}, {-300, 0}, {0, 0}};
  GatherNearest24(pixels.data(), colour.descriptor, nullptr, 0, spots, 3, 3, 0, kEdgeConstant, 0x00A0B0C0);
  EXPECT_EQ(pixels, Bytes({4, 5, 6, 0xC0, 0xB0, 0xA0, 1, 2, 3}));
}

TEST(SamplingKernelsTest, NearestPackedIndicesKeepTheOtherBits)
{
  Source bits(PF::Indexed1, 16, 1, 2);
  bits.Row(0)[0] = 0xA5; // 1010 0101
  bits.Row(0)[1] = 0xF0;
  std::vector<SamplePoint> points;
  // Columns 0 to 3 read 1, 0, 1, 0 from 0xA5, and columns 8 and 12 read 1 and 0 from 0xF0. Column
  // 20 is beyond the width of 16 and gives the background index 1.
  for (int x : {0, 1, 2, 3, 8, 12, 20})
    points.push_back(SamplePoint{x * 256, 0});
  // The gather writes one index per byte; the pack kernel then squeezes them into bits or nibbles.
  Bytes indices(points.size());
  GatherNearest1(indices.data(), bits.descriptor, nullptr, 0, points.data(), 7, 1, 0, kEdgeConstant, 1);
  EXPECT_EQ(indices, Bytes({1, 0, 1, 0, 1, 0, 1}));
  Bytes packed{0x00, 0xFF};
  PackIndices1(packed.data(), indices.data(), bits.descriptor, nullptr, 1, points.data(), 7);
  EXPECT_EQ(packed, Bytes({0xAA, 0xFF})); // 1010 1010: the last bit was 0 before and is not touched

  Source nibbles(PF::Indexed4, 4, 1, 2);
  nibbles.Row(0)[0] = 0x3C;
  nibbles.Row(0)[1] = 0x7E;
  const SamplePoint at[] = {{3 * 256, 0}, {0, 0}, {256, 0}};
  Bytes values(3);
  GatherNearest4(values.data(), nibbles.descriptor, nullptr, 0, at, 3, 1, 0, kEdgeConstant, 0);
  EXPECT_EQ(values, Bytes({0x0E, 0x03, 0x0C}));
  // Three nibbles are written, E, 3 and C. The fourth keeps its old value 1, so the second byte
  // becomes 0xC1.
  Bytes out{0x11, 0x11};
  PackIndices4(out.data(), values.data(), nibbles.descriptor, nullptr, 1, at, 3);
  EXPECT_EQ(out, Bytes({0xE3, 0xC1}));
}

// ---------------------------------------------------------------------------
// Bilinear

// The four gathered neighbours of one Grey8 point.
Bytes Neighbours(const Source& source, SamplePoint p, int mode, std::uint32_t background = 0xEE)
{
  Bytes out(4);
  GatherBilinear8(out.data(), source.descriptor, nullptr, 0, &p, 1, 1, 0, mode, background);
  return out;
}

// The four neighbours come in the order top left, top right, bottom left, bottom right. Under wrap
// the left point reads column 3 for column -1, which gives 14, 11 from row 1 and 24, 21 from row
// 2.
TEST(SamplingKernelsTest, BilinearEdgeModesAtAllFourBorders)
{
  // 4 × 3, pixel (x, y) = 10 y + x + 1; each point straddles one border.
  const Source source = Numbered(4, 3);
  const SamplePoint left{-128, 256};          // columns -1, 0 of row 1, 2
  const SamplePoint right{3 * 256 + 128, 0};  // columns 3, 4 of rows 0, 1
  const SamplePoint top{256, -128};           // rows -1, 0
  const SamplePoint bottom{0, 2 * 256 + 128}; // rows 2, 3
  const struct {
    int mode;
    Bytes left, right, top, bottom;
  } cases[] = {
      {kEdgeWrap, {14, 11, 24, 21}, {4, 1, 14, 11}, {22, 23, 2, 3}, {21, 22, 1, 2}},
      {kEdgeClamp, {11, 11, 21, 21}, {4, 4, 14, 14}, {2, 3, 2, 3}, {21, 22, 21, 22}},
      {kEdgeConstant, {0xEE, 11, 0xEE, 21}, {4, 0xEE, 14, 0xEE}, {0xEE, 0xEE, 2, 3}, {21, 22, 0xEE, 0xEE}},
      // Mirror reflects in 24.8 units about 0 and size - 1/256: -128 reads
      // 128 (column 0), 4.5 pixels reads column 3, row 3.5 reads row 2.
      {kEdgeMirror, {11, 11, 21, 21}, {4, 4, 14, 14}, {2, 3, 2, 3}, {21, 22, 21, 22}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Neighbours(source, left, c.mode), c.left) << "left, mode " << c.mode;
    EXPECT_EQ(Neighbours(source, right, c.mode), c.right) << "right, mode " << c.mode;
    EXPECT_EQ(Neighbours(source, top, c.mode), c.top) << "top, mode " << c.mode;
    EXPECT_EQ(Neighbours(source, bottom, c.mode), c.bottom) << "bottom, mode " << c.mode;
  }
  // A block that cannot reach the source is all background in mode 2.
  EXPECT_EQ(Neighbours(source, SamplePoint{-300, 0}, kEdgeConstant), Bytes(4, 0xEE));
  // Rows 3 and 4 both lie below the last row, 2, so no neighbour comes from the source.
  EXPECT_EQ(Neighbours(source, SamplePoint{0, 3 * 256}, kEdgeConstant), Bytes(4, 0xEE));
  // Mirror on a source 4 pixels wide sends 4 pixels + 10 into the last pixel.
  EXPECT_EQ(Neighbours(source, SamplePoint{3 * 256 + 10, 0}, kEdgeMirror), Bytes({4, 4, 14, 14}));
  // The interior hint reads the same block without tests.
  Bytes hinted(4);
  // Columns 1 and 2 and rows 1 and 2 are all inside the source. The caller must make sure of that
  // before passing the interior hint, since the kernel then doesn't test the borders.
  const SamplePoint inside{256 + 77, 256 + 3};
  GatherBilinear8(hinted.data(), source.descriptor, nullptr, 0, &inside, 1, 1, kHintInterior, kEdgeConstant, 0);
  EXPECT_EQ(hinted, Neighbours(source, inside, kEdgeConstant));
  EXPECT_EQ(hinted, Bytes({12, 13, 22, 23}));
}

TEST(SamplingKernelsTest, BilinearBlendsTheBackgroundAtPhase19)
{
  // x = -100 is column 0 with fraction 156, phase 19: the left neighbours are
  // background, the right ones column 0.
  const Source source = Numbered(3, 2);
  const SamplePoint p{-100, 0};
  Bytes gathered = Neighbours(source, p, kEdgeConstant, 40);
  EXPECT_EQ(gathered, Bytes({40, 1, 40, 11}));
  std::uint8_t out = 0;
  CombineBilinear8(&out, gathered.data(), source.descriptor, nullptr, 1, &p, 1);
  // Weights (32 × 13 / 4, 32 × 19 / 4) = (104, 152) on row 0.
  EXPECT_EQ(out, (104 * 40 + 152 * 1 + 128) / 256);
}

TEST(SamplingKernelsTest, BilinearAndBicubicKeepAConstantAreaExactly)
{
  std::mt19937 random(7);
  for (int bytes = 1; bytes <= 4; ++bytes) {
    const std::int32_t formats[] = {PF::Grey8, PF::GreyAlpha16, PF::Bgr24, PF::Bgra32};
    Source source(formats[bytes - 1], 6, 5, 6 * bytes);
    // 0 and 255 are included because a weighted sum that is slightly off at either end of the
    // range would show there.
    const std::uint8_t pixel[] = {0, 255, 131, 7};
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x)
        std::copy(pixel, pixel + bytes, source.Row(y) + x * bytes);
    }
    std::vector<SamplePoint> points(200);
    for (auto& p : points)
      p = SamplePoint{static_cast<int>(random() % (6 * 256)), static_cast<int>(random() % (5 * 256))};
    const GatherKernel bilinearGathers[] = {&GatherBilinear8, &GatherBilinear16, &GatherBilinear24, &GatherBilinear32};
    const CombineKernel bilinearCombines[] = {&CombineBilinear8, &CombineBilinear16, &CombineBilinear24,
                                              &CombineBilinear32};
    const GatherKernel bicubicGathers[] = {&GatherBicubic8, &GatherBicubic16, &GatherBicubic24, &GatherBicubic32};
    // The largest gather is bicubic with four channels: 16 samples × 4 channels × 2 bytes = 128
    // bytes per point.
    std::vector<std::uint8_t> scratch(points.size() * 128);
    Bytes out(points.size() * static_cast<std::size_t>(bytes));
    Bytes expected;
    for (std::size_t i = 0; i < points.size(); ++i)
      expected.insert(expected.end(), pixel, pixel + bytes);

    // Clamp here and wrap below take the neighbours beyond a border from the source itself, so all
    // of them have the one colour. The constant mode would mix in the background.
    bilinearGathers[bytes - 1](scratch.data(), source.descriptor, nullptr, 0, points.data(), 200, bytes, 0, kEdgeClamp,
                               0);
    bilinearCombines[bytes - 1](out.data(), scratch.data(), source.descriptor, nullptr, bytes, points.data(), 200);
    EXPECT_EQ(out, expected) << "bilinear, " << bytes << " bytes";
    for (int mode : {kProcessorVariantNever, kProcessorVariantProbe}) {
      // The mode applies while this object lives, so it must cover both the gather and the
      // combine.
      ScopedProcessorVariantMode variant(mode);
      bicubicGathers[bytes - 1](scratch.data(), source.descriptor, nullptr, 0, points.data(), 200, bytes, 0, kEdgeWrap,
                                0);
      CombineBicubic(out.data(), scratch.data(), source.descriptor, nullptr, bytes, points.data(), 200);
      EXPECT_EQ(out, expected) << "bicubic, " << bytes << " bytes, variant mode " << mode;
    }
  }
}

// Points at whole pixels have phase 0, so all the weight falls on one neighbour. The combine
// kernel then has to find the palette index for that exact colour.
TEST(SamplingKernelsTest, IndexedBilinearMatchesNearestAtWholePixels)
{
  // A 4-bit source whose palette has no repeated colour: at whole pixels the
  // weighted colour is the pixel's own, so the nearest index is its index.
  std::vector<RGBQUAD> entries(16);
  for (int i = 0; i < 16; ++i)
    entries[static_cast<std::size_t>(i)] =
        RGBQUAD{static_cast<BYTE>(i * 16), static_cast<BYTE>(255 - i * 16), static_cast<BYTE>(i * 7), 0};
  SharedPalette palette;
  ASSERT_TRUE(palette.Set(entries.data(), 16));
  // Five 4-bit pixels need two and a half bytes, so the low nibble of each row's third byte is
  // padding that must not show up in the output.
  Source source(PF::Indexed4, 5, 2, 3);
  const std::uint8_t rows[2][3] = {{0x01, 0x23, 0x40}, {0x56, 0x78, 0x90}};
  for (int y = 0; y < 2; ++y)
    std::copy(rows[y], rows[y] + 3, source.Row(y));
  std::vector<SamplePoint> points;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x)
      points.push_back(SamplePoint{x * 256, y * 256});
  }
  const int count = static_cast<int>(points.size());
  Bytes nearestIndices(points.size());
  GatherNearest4(nearestIndices.data(), source.descriptor, nullptr, 0, points.data(), count, 1, 0, kEdgeClamp, 0);
  // The ten indices of both rows are packed as one run, which fills exactly five bytes.
  Bytes nearest(5, 0);
  PackIndices4(nearest.data(), nearestIndices.data(), source.descriptor, nullptr, 1, points.data(), count);

  std::vector<std::uint8_t> gathered(points.size() * 32);
  GatherBilinearIndexed(gathered.data(), source.descriptor, entries.data(), 16, points.data(), count, 1, 0, kEdgeClamp,
                        0);
  Bytes bilinear(5, 0);
  CombineBilinearIndexed(bilinear.data(), gathered.data(), source.descriptor, &palette, 1, points.data(), count);
  EXPECT_EQ(bilinear, nearest);
  EXPECT_EQ(bilinear, Bytes({0x01, 0x23, 0x45, 0x67, 0x89}));

  // Indices beyond the palette read as black.
  Source bytes(PF::Indexed8, 1, 1, 1);
  bytes.Row(0)[0] = 200;
  const SamplePoint origin{0, 0};
  GatherBilinearIndexed(gathered.data(), bytes.descriptor, entries.data(), 16, &origin, 1, 1, 0, kEdgeClamp, 0);
  // The first gathered neighbour is four bytes: black in the three colour bytes and 255 in the
  // last.
  EXPECT_EQ(Bytes(gathered.begin(), gathered.begin() + 4), Bytes({0, 0, 0, 255}));
}

// ---------------------------------------------------------------------------
// Bicubic

TEST(SamplingKernelsTest, BicubicGatherLayoutEdgesAndBackground)
{
  const Source source = Numbered(5, 5);
  // The 4 × 4 block starts one column and one row before the point, so a point in column 2, row 2
  // reads columns and rows 1 to 4. The fraction of 100 doesn't move the block.
  const SamplePoint inner{2 * 256 + 100, 2 * 256};
  std::vector<std::int16_t> samples(16);
  GatherBicubic8(reinterpret_cast<std::uint8_t*>(samples.data()), source.descriptor, nullptr, 0, &inner, 1, 1, 0,
                 kEdgeConstant, 0);
  // Rows 1..4, columns 1..4, in row order.
  EXPECT_EQ(samples, (std::vector<std::int16_t>{12, 13, 14, 15, 22, 23, 24, 25, 32, 33, 34, 35, 42, 43, 44, 45}));

  // The top-left corner under clamp repeats row 0 and column 0.
  const SamplePoint corner{0, 0};
  GatherBicubic8(reinterpret_cast<std::uint8_t*>(samples.data()), source.descriptor, nullptr, 0, &corner, 1, 1, 0,
                 kEdgeClamp, 0);
  EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 1, 2, 3, 1, 1, 2, 3, 11, 11, 12, 13, 21, 21, 22, 23}));

  // Far outside under the constant mode: sixteen backgrounds.
  const SamplePoint far{-3 * 256, 0};
  // The block would cover columns -4 to -1, so it misses the source completely.
  GatherBicubic8(reinterpret_cast<std::uint8_t*>(samples.data()), source.descriptor, nullptr, 0, &far, 1, 1, 0,
                 kEdgeConstant, 99);
  EXPECT_EQ(samples, std::vector<std::int16_t>(16, 99));

  // Channels one after another: all B samples, then all G ...
  Source colour(PF::Bgr24, 4, 4, 12);
  // Blue changes only with the column, green only with the row, and red is constant, so a sample
  // in the wrong channel or with rows and columns swapped shows up.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      colour.Row(y)[x * 3] = static_cast<std::uint8_t>(x);
      colour.Row(y)[x * 3 + 1] = static_cast<std::uint8_t>(100 + y);
      colour.Row(y)[x * 3 + 2] = 200;
    }
  }
  std::vector<std::int16_t> three(48);
  const SamplePoint centre{256, 256};
  // The block around (1, 1) covers columns and rows 0 to 3, which is the whole source, so the
  // interior hint is allowed.
  GatherBicubic24(reinterpret_cast<std::uint8_t*>(three.data()), colour.descriptor, nullptr, 0, &centre, 1, 3,
                  kHintInterior, kEdgeClamp, 0);
  EXPECT_EQ(std::vector<std::int16_t>(three.begin(), three.begin() + 4), (std::vector<std::int16_t>{0, 1, 2, 3}));
  // Green starts at sample 16, and 4 more is row 1, column 0, so the value is 100 + 1.
  EXPECT_EQ(three[16 + 4], 101);
  EXPECT_EQ(three[32 + 15], 200);
  std::uint8_t pixel[3];
  // At a whole pixel only sample 5 of each channel has weight, so the result is the pixel at (1,
  // 1).
  CombineBicubic(pixel, reinterpret_cast<const std::uint8_t*>(three.data()), colour.descriptor, nullptr, 3, &centre, 1);
  EXPECT_EQ(pixel[0], 1);
  EXPECT_EQ(pixel[1], 101);
  EXPECT_EQ(pixel[2], 200);
}

TEST(SamplingKernelsTest, BicubicSimdCombineEqualsThePlainOne)
{
  // Random samples over the whole range a gather can give, with runs of 0
  // and 255 so that overshoots clamp at both ends, at every phase.
  std::mt19937 random(99);
  // Four points for each of the 32 × 32 phase pairs.
  const int count = 32 * 32 * 4;
  std::vector<SamplePoint> points(count);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count) * 16 * 3);
  // A step of 8 in position is one phase. The random 0 to 7 added to x lies below the phase step,
  // so both variants must ignore it in the same way.
  for (int i = 0; i < count; ++i)
    points[i] = SamplePoint{(i % 32) * 8 + static_cast<int>(random() % 8), ((i / 32) % 32) * 8};
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const unsigned r = random();
    // The samples lie in blocks of 16 per channel, three channels to a point, so the first channel
    // of each point gets only 0 and 255. The other two get values from 0 to 255.
    samples[k] = static_cast<std::int16_t>((k / 16) % 3 == 0 ? ((r & 1) ? 255 : 0) : r % 256);
  }
  // Combining works on the gathered samples, so a descriptor with no size and no pixels is enough.
  const PixelDescriptor none{PF::Bgr24, 0, 0, nullptr, 0};
  Bytes plain(static_cast<std::size_t>(count) * 3);
  Bytes simd(plain.size());
  {
    // The block ends this mode before the next one is set, and the two runs differ in nothing
    // else.
    ScopedProcessorVariantMode variant(kProcessorVariantNever);
    CombineBicubic(plain.data(), reinterpret_cast<const std::uint8_t*>(samples.data()), none, nullptr, 3, points.data(),
                   count);
  }
  {
    ScopedProcessorVariantMode variant(kProcessorVariantAlways);
    CombineBicubic(simd.data(), reinterpret_cast<const std::uint8_t*>(samples.data()), none, nullptr, 3, points.data(),
                   count);
  }
  EXPECT_EQ(plain, simd);
  // Makes sure the samples did produce results at both ends of the range; otherwise the comparison
  // would say little about clamping.
  EXPECT_NE(std::count(plain.begin(), plain.end(), 0), 0);
  EXPECT_NE(std::count(plain.begin(), plain.end(), 255), 0);
}

} // namespace
