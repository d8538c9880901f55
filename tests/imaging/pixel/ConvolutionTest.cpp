/*
 * Tests the convolution code in two ways: against results worked out by hand, and against a slow
 * model that recomputes each expected byte one pixel at a time. The model takes its weights from
 * PrepareConvolutionKernel, the same preparation whose outcome depends on divisor, offset and
 * tolerance, so a table of cases pins that step separately before the drivers are compared. Images
 * are filled from and read back into packed byte vectors, which lets a test compare whole images
 * with one equality check. Random images and random cases come from fixed seeds. The fixture has
 * to initialise the library before a test touches an image, and later groups cover cancelling,
 * error codes and the ConvolutionOperation wrapper.
 */
#include "imaging/pixel/Convolution.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/KernelWindow.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using imaging_test::Make;
using imaging_test::Row;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// Initialisation runs again for each test, so it has to return 0 on repeated calls within one
// process. The fatal assertion matters: when SetUp fails that way, GoogleTest does not run the
// test body, and nothing works on an uninitialised library.
class ConvolutionTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// Whole-byte formats are a precondition, because the integer division turns 4 bits per pixel into
// 0. The helpers that use this would then see rows of no bytes at all.
int BytesPerPixel(const Image& image)
{
  return image.GetBitsPerPixel() / 8;
}

// Every pixel byte, row after row.
Bytes AllBytes(Image& image)
{
  Bytes out;
  // The length comes from the width, not from the distance between rows, and each row's start is
  // asked for separately. Padding at the end of a row therefore stays out of the result, and byte
  // i always means (y * width + x) * bytes per pixel + channel byte.
  const int rowBytes = image.GetWidth() * BytesPerPixel(image);
  for (int y = 0; y < image.GetHeight(); ++y) {
    const std::uint8_t* row = Row(image, y);
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

void SetAllBytes(Image& image, const Bytes& bytes)
{
  // The vector must hold at least height * rowBytes bytes in the packed layout that AllBytes
  // produces; its size is not checked here.
  const int rowBytes = image.GetWidth() * BytesPerPixel(image);
  for (int y = 0; y < image.GetHeight(); ++y)
    std::copy(bytes.begin() + y * rowBytes, bytes.begin() + (y + 1) * rowBytes, Row(image, y));
}

Image FromBytes(std::int32_t format, int width, int height, const Bytes& bytes)
{
  Image image = Make(format, width, height);
  SetAllBytes(image, bytes);
  return image;
}

Image Noise(std::int32_t format, int width, int height, unsigned seed)
{
  // The standard fixes the output of mt19937 for a given seed, so equal arguments give equal bytes
  // everywhere and two different seeds serve as two unrelated images. Each draw supplies one byte,
  // its lowest eight bits, and alpha is as random as the colours.
  std::mt19937 random(seed);
  Bytes bytes(static_cast<std::size_t>(width) * height * (PF::GetBitsPerPixel(format) / 8));
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  return FromBytes(format, width, height, bytes);
}

Image Flat(std::int32_t format, int width, int height, std::uint8_t level)
{
  // The level goes into each byte, alpha included, so a flat Bgra32 image of level 0 is fully
  // transparent and not opaque black.
  const Bytes bytes(static_cast<std::size_t>(width) * height * (PF::GetBitsPerPixel(format) / 8), level);
  return FromBytes(format, width, height, bytes);
}

// Receives the outputs of GetPredefinedKernel, with room for a 5 x 5 kernel. The array has no
// initialiser, so only the first width * height values may be read after a successful lookup; a 3
// x 3 kernel uses the first 9.
struct Predefined {
  double values[25];
  int width = 0;
  int height = 0;
  int anchorX = 0;
  int anchorY = 0;
  double offset = 0.0;
  double divisor = 0.0;
  int flag = 0;
};

Predefined GetPredefined(int type)
{
  Predefined k;
  GetPredefinedKernel(type, k.values, &k.width, &k.height, &k.anchorX, &k.anchorY, &k.offset, &k.divisor, &k.flag);
  return k;
}

// The resize command's sharpening.
ConvolutionOperation Sharpening()
{
  // The looked-up offset is handed on as it is, in units of 255 levels, because the operation
  // expects the same unit. Edges are clamped, selector 6 takes in alpha as well as colour, and
  // 0.05 is the tolerance for rounding the weights.
  const Predefined k = GetPredefined(12);
  return ConvolutionOperation(k.values, k.width, k.height, k.divisor, k.anchorX, k.anchorY, kEdgeClamp, 6, k.offset,
                              0.05);
}

// ---------------------------------------------------------------------------
// A plain model of the convolution, pixel by pixel, from a prepared kernel.

int MapCoordinate(int v, int size, int edgeMode)
{
  // Coordinates inside the image pass through in each mode. The result is otherwise a valid index,
  // or -1 in constant mode to tell Sample to use the border colour. In wrap mode C++ keeps the
  // sign of the remainder, so size is added before the second remainder: -7 in a size of 3 gives
  // -1, then 2. Modes other than wrap and constant fall through to clamping.
  if (v >= 0 && v < size)
    return v;
  if (edgeMode == kEdgeWrap)
    return ((v % size) + size) % size;
  if (edgeMode == kEdgeConstant)
    return -1;
  return v < 0 ? 0 : size - 1;
}

// Describes the source image to the model. The pixel bytes are held by reference, so the vector
// has to outlive the Model; in Expected it is the caller's argument and does.
struct Model {
  const Bytes& pixels;
  std::int32_t format;
  int width;
  int height;
  int edgeMode;
  std::uint32_t border;

  double Sample(int x, int y, std::int32_t channel) const
  {
    // Each axis is mapped by itself, which makes a corner sample in clamp mode come from the
    // corner pixel. In constant mode one outside axis is enough to select the border, even if the
    // other lies within the image.
    const int mx = MapCoordinate(x, width, edgeMode);
    const int my = MapCoordinate(y, height, edgeMode);
    if (mx < 0 || my < 0)
      return GetColorChannel(border, channel);
    const int bpp = PF::GetBitsPerPixel(format) / 8;
    return pixels[(static_cast<std::size_t>(my) * width + mx) * bpp + PF::GetChannelByte(format, channel)];
  }
};

// The integer tables' Divide: a shift (flooring) for powers of two, else
// division toward zero.
double DivideLikeTables(double sum, double divisor)
{
  // Preparation gives integer kernels whole weights and a whole divisor, so the sums are whole and
  // the casts lose nothing. The divisor must not be 0 here; preparation turns a divisor that
  // rounds to 0 into 1 or -1.
  const auto s = static_cast<std::int64_t>(sum);
  const auto d = static_cast<std::int64_t>(divisor);
  if (d == 1)
    return sum;
  // A positive power of two has a single bit set: 4 & 3 is 0, while 6 & 5 is 4. The choice shows
  // for negative sums: -5 over 4 is shifted down to -2, but -5 over 3 is divided to -1. Negative
  // powers of two such as -4 fail the first test and take the plain division.
  if (d > 0 && (d & (d - 1)) == 0) {
    int shift = 0;
    while ((std::int64_t{1} << shift) != d)
      ++shift;
    return static_cast<double>(s >> shift);
  }
  return static_cast<double>(s / d);
}

std::uint8_t StoreLikeTables(double value, SampleType type)
{
  // Floating-point results are rounded to the nearest level, halves to the even one by default, so
  // 2.5 becomes 2 and 3.5 becomes 4. The negated comparison also catches NaN, which compares false
  // with everything and so is stored as 0. Integer results are whole by now and need only the
  // clamp.
  if (type == kSampleDouble) {
    if (!(value > 0.0))
      return 0;
    return value >= 255.0 ? 255 : static_cast<std::uint8_t>(std::nearbyint(value));
  }
  return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

// One pass of the drivers' arithmetic over already summed values.
double Finish(double sum, const PreparedKernel& kernel, bool divide)
{
  // Double kernels skip the division because preparation has already divided their weights and set
  // their divisor to 1. The result stays unclamped, so a separable first pass can hand negative
  // values or values above 255 to the second.
  if (kernel.type != kSampleDouble && divide)
    sum = DivideLikeTables(sum, kernel.divisor);
  return sum;
}

// The expected bytes of ConvolveImage or ConvolveImageSeparable: selected
// channels inside the rectangle filtered, everything else the source's.
Bytes Expected(const Bytes& source, std::int32_t format, int width, int height, const PreparedKernel& kernel,
               int kernelWidth, int kernelHeight, int anchorX, int anchorY, bool separable, int edgeMode,
               std::uint32_t border, ChannelSelector selector, const RECT& rect)
{
  const Model model{source, format, width, height, edgeMode, border};
  // Starting from a copy gives unselected channels and pixels outside the rectangle their expected
  // value without a special case. Samples are still read from source and not from out, so results
  // written earlier do not feed into later pixels.
  Bytes out = source;
  int channelCount = 0;
  const std::int32_t* channels = PF::GetChannels(format, &channelCount);
  const int bpp = PF::GetBitsPerPixel(format) / 8;
  const std::vector<double>& w = kernel.weights;
  for (int ci = 0; ci < channelCount; ++ci) {
    const std::int32_t channel = channels[ci];
    if (!IsChannelSelectorValid(selector, channel))
      continue;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        double sum = 0.0;
        if (!separable) {
          for (int k = 0; k < kernelHeight; ++k) {
            for (int l = 0; l < kernelWidth; ++l) {
              // Weights are stored row after row, and the kernel is laid over the image without
              // being flipped: the weight at the anchor meets the pixel itself. With weights 0, 0,
              // 1 and anchor 1, pixel x takes the value of x + 1, a shift to the left.
              const double weight = w[static_cast<std::size_t>(k) * kernelWidth + l];
              if (weight != 0.0)
                sum += model.Sample(x - anchorX + l, y - anchorY + k, channel) * weight;
            }
          }
        } else {
          // One set of taps serves both directions, so kernelHeight is not read in this branch and
          // the kernel is square. For each of its rows the taps are applied across first, then the
          // row results are weighted by the same taps going down.
          const int count = kernelWidth;
          for (int k = 0; k < count; ++k) {
            double across = 0.0;
            for (int i = 0; i < count; ++i) {
              if (w[i] != 0.0)
                across += model.Sample(x - anchorX + i, y - anchorY + k, channel) * w[i];
            }
            // Every row filtered across is divided, whatever the divisor.
            across = Finish(across, kernel, true);
            if (w[k] != 0.0)
              sum += across * w[k];
          }
        }
        // The last division is left out for a divisor within 1e-6 of 1. In the separable branch
        // this is the second division, so taps 1, 2, 1 over 4 divide by 4 twice, 16 in total, with
        // a rounding down after each pass for integer kernels.
        sum = Finish(sum, kernel, std::fabs(kernel.divisor - 1.0) >= 1e-6);
        // The offset comes after the division and once per pixel, even with two passes, so it is
        // in finished levels: an offset of 128 raises the result by 128 whatever the divisor.
        if (std::fabs(kernel.offsetLevels) >= 1e-6)
          sum += kernel.offsetLevels;
        out[(static_cast<std::size_t>(y) * width + x) * bpp + PF::GetChannelByte(format, channel)] =
            StoreLikeTables(sum, kernel.type);
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Ready-made kernels

TEST_F(ConvolutionTest, PredefinedKernelsComeWithTheirSizeAnchorDivisorAndOffset)
{
  // The weights add up to 10 - 4 = 6, which equals the divisor, so a flat area keeps its level.
  const Predefined sharpen = GetPredefined(12);
  EXPECT_EQ(sharpen.width, 3);
  EXPECT_EQ(sharpen.height, 3);
  EXPECT_EQ(sharpen.anchorX, 1);
  EXPECT_EQ(sharpen.anchorY, 1);
  EXPECT_EQ(sharpen.divisor, 6.0);
  EXPECT_EQ(sharpen.offset, 0.0);
  EXPECT_EQ(sharpen.flag, 1);
  EXPECT_EQ(std::vector<double>(sharpen.values, sharpen.values + 9),
            (std::vector<double>{0, -1, 0, -1, 10, -1, 0, -1, 0}));

  const Predefined blur = GetPredefined(10);
  EXPECT_EQ(blur.width, 5);
  EXPECT_EQ(blur.anchorX, 2);
  EXPECT_EQ(blur.anchorY, 2);
  // Index 12 is the centre of a 5 x 5 kernel: row 2 times 5 plus column 2.
  EXPECT_EQ(blur.values[12], 8.0);
  EXPECT_EQ(blur.divisor, 44.0);
  EXPECT_EQ(blur.flag, 0);

  // Offsets come out in units of 255 levels.
  EXPECT_DOUBLE_EQ(GetPredefined(19).offset, 1.0);
  EXPECT_DOUBLE_EQ(GetPredefined(0).offset, 128.0 / 255.0);
  EXPECT_EQ(GetPredefined(20).divisor, -1.0);
  EXPECT_EQ(GetPredefined(27).divisor, -7.0);
}

TEST_F(ConvolutionTest, UnknownPredefinedTypesKeepTheCallersValues)
{
  for (const int type : {-1, 29, 1000}) {
    double values[25] = {7.0};
    // Even for an unknown type some outputs are still worked out from what the caller passed in.
    // The anchors become half the size, 4 / 2 = 2 and 7 / 2 = 3, replacing the -9s, and the offset
    // is converted from levels, 51 / 255 = 0.2. Weights, size, divisor and flag stay as they were.
    int width = 4;
    int height = 7;
    int anchorX = -9;
    int anchorY = -9;
    double offset = 51.0;
    double divisor = 3.5;
    int flag = 42;
    GetPredefinedKernel(type, values, &width, &height, &anchorX, &anchorY, &offset, &divisor, &flag);
    EXPECT_EQ(values[0], 7.0);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 7);
    EXPECT_EQ(anchorX, 2);
    EXPECT_EQ(anchorY, 3);
    EXPECT_DOUBLE_EQ(offset, 0.2);
    EXPECT_EQ(divisor, 3.5);
    EXPECT_EQ(flag, 42);
  }
}

TEST_F(ConvolutionTest, PredefinedKernelsOnFlatAreas)
{
  // Embossing kernels sum to 0 and add 128; type 20 sums to -1 over a
  // divisor of -1.
  struct Case {
    int type;
    int expected; // -1: the level itself
  };
  const Case cases[] = {{0, 128}, {1, 128}, {8, 128}, {9, 128}, {20, -1}, {12, -1}, {10, -1}, {18, -1}};
  for (const Case& c : cases) {
    // On a flat image with clamped edges each sample has the same level, so the result is level *
    // sum / divisor + offset, at the border as well as inside. A sum of 0 leaves the offset alone,
    // and a sum equal to the divisor gives the level back.
    const Predefined k = GetPredefined(c.type);
    ConvolutionOperation operation(k.values, k.width, k.height, k.divisor, k.anchorX, k.anchorY, kEdgeClamp, 6,
                                   k.offset, 0.05);
    for (const std::uint8_t level : {0, 1, 77, 200, 255}) {
      Image source = Flat(PF::Bgr24, 6, 5, level);
      // Run accepts an empty Image and makes it to fit the source. ConvolveImage is different: it
      // refuses a destination whose size does not match, so tests that call it directly create one
      // first.
      Image destination;
      ASSERT_EQ(operation.Run(destination, source).GetCode(), 0u) << c.type;
      const int expected = c.expected < 0 ? level : c.expected;
      EXPECT_EQ(AllBytes(destination), Bytes(6 * 5 * 3, static_cast<std::uint8_t>(expected)))
          << "type " << c.type << " level " << int{level};
    }
  }
}

// ---------------------------------------------------------------------------
// Kernel preparation

TEST_F(ConvolutionTest, SharpeningRunsWholeNumbersInSixteenBits)
{
  const Predefined k = GetPredefined(12);
  PreparedKernel kernel;
  // The anchor is an index into the row-by-row weights, so 4 is the centre of a 3 x 3 kernel.
  // Sixteen bits suffice because the sums stay between -4 x 255 = -1020 and 10 x 255 = 2550.
  ASSERT_EQ(PrepareConvolutionKernel(&kernel, k.values, 9, 4, k.divisor, k.offset, 0.05, false), 0);
  EXPECT_EQ(kernel.type, kSampleInt16);
  EXPECT_EQ(kernel.weights, (std::vector<double>{0, -1, 0, -1, 10, -1, 0, -1, 0}));
  EXPECT_EQ(kernel.divisor, 6.0);
  EXPECT_EQ(kernel.offsetLevels, 0.0);
}

TEST_F(ConvolutionTest, SharpeningWorkedExample)
{
  // A flat area keeps its level: (10 v - 4 v) / 6 = v.
  for (const std::uint8_t level : {0, 1, 100, 254, 255}) {
    Image source = Flat(PF::Grey8, 5, 5, level);
    Image destination;
    ASSERT_EQ(Sharpening().Run(destination, source).GetCode(), 0u);
    EXPECT_EQ(AllBytes(destination), Bytes(25, level)) << int{level};
  }

  // 200 among 100s: (2000 - 400) / 6 = 266, stored as 255. Its left
  // neighbour: (1000 - 200 - 300) / 6 = 83.3, truncated. 0 among 255s goes
  // negative and is stored as 0.
  Image source = Flat(PF::Grey8, 5, 5, 100);
  Row(source, 2)[2] = 200;
  // The corner is 0 with 255 to its right and below, and its clamped outside neighbours are 0 too:
  // (0 - 255 - 255) / 6 = -85, stored as 0.
  Row(source, 0)[0] = 0;
  Row(source, 0)[1] = 255;
  Row(source, 1)[0] = 255;
  Image destination;
  ASSERT_EQ(Sharpening().Run(destination, source).GetCode(), 0u);
  EXPECT_EQ(Row(destination, 2)[2], 255);
  EXPECT_EQ(Row(destination, 2)[1], 83);
  EXPECT_EQ(Row(destination, 1)[2], 83);
  // This pixel touches the 200 only diagonally, where the kernel's weight is 0, so it stays at
  // (1000 - 400) / 6 = 100.
  EXPECT_EQ(Row(destination, 3)[3], 100);
  // Clamped edges: the corner's outside neighbours are itself.
  EXPECT_EQ(Row(destination, 0)[0], 0);
}

TEST_F(ConvolutionTest, PreparationPathsAndSampleTypes)
{
  struct Case {
    const char* name;
    std::vector<double> values;
    // Index into values of the weight that absorbs the rounding residue. Thirds become 85.33 in
    // 256ths and round to 85 three times, 255 in all, so the anchor gets the missing 1 and becomes
    // 86.
    int anchor;
    double divisor;
    double offset;
    // Decides whether a rounding residue is acceptable. Four weights of 63.6 and one of 1.6 round
    // to 64 x 4 + 2 = 258 instead of 256. The residue of -2 is about 0.0078 of the whole: at 0.01
    // it is taken from the anchor, 64 - 2 = 62, and at 0.001 the kernel runs in doubles.
    double tolerance;
    bool separable;
    SampleType type;
    std::vector<double> weights; // empty: the values over the divisor
    // Whole-number kernels keep their own rounded divisor, weights scaled to 256ths get 256, and
    // double kernels get 1 because their weights are divided in advance.
    double divisor256;           // the integer divisor expected
  };
  const double third = 1.0 / 3.0;
  // The 16-bit limit is 32767 and a sample reaches 255. A weight of 128 gives 32640 and fits, but
  // an offset of 255 levels lifts it to 32895 and forces 32 bits; a weight of 300 gives 76500 at
  // once. For separable taps the second pass counts too: 60 x 255 = 15300 fits, but over 20 that
  // is 765, and 60 x 765 = 45900 does not. Separable 31.3, 65.4, 31.3 over 128 double to 63, 131,
  // 63, one above 256, so the centre drops to 130.
  const Case cases[] = {
      {"whole numbers",
       {0, -1, 0, -1, 10, -1, 0, -1, 0},
       4,
       6,
       0,
       0.05,
       false,
       kSampleInt16,
       {0, -1, 0, -1, 10, -1, 0, -1, 0},
       6},
      {"halves in 256ths", {0.5, 0.5}, 0, 1, 0, 0.05, false, kSampleInt32, {128, 128}, 256},
      {"thirds in 256ths, residue +1 to the anchor",
       {third, third, third},
       1,
       1,
       0,
       0.01,
       false,
       kSampleInt32,
       {85, 86, 85},
       256},
      {"residue +2 beyond the tolerance",
       {64.4 / 256, 64.4 / 256, 64.4 / 256, 64.4 / 256, -1.6 / 256},
       0,
       1,
       0,
       0.001,
       false,
       kSampleDouble,
       {},
       1},
      {"residue -2 beyond the tolerance",
       {63.6 / 256, 63.6 / 256, 63.6 / 256, 63.6 / 256, 1.6 / 256},
       0,
       1,
       0,
       0.001,
       false,
       kSampleDouble,
       {},
       1},
      {"residue -2 within the tolerance",
       {63.6 / 256, 63.6 / 256, 63.6 / 256, 63.6 / 256, 1.6 / 256},
       0,
       1,
       0,
       0.01,
       false,
       kSampleInt32,
       {62, 64, 64, 64, 2},
       256},
      // Summing to 4.5 times the divisor: no rounding residue, a different
      // kernel; it runs exactly rather than with -896 under the anchor.
      {"sum far above the divisor", std::vector<double>(9, 0.5), 4, 1, 0, 0.05, false, kSampleDouble, {}, 1},
      {"sums beyond 16 bits", {-100, 300, -100}, 1, 100, 0, 0.05, false, kSampleInt32, {-100, 300, -100}, 100},
      {"offset pushing the sums beyond 16 bits", {128}, 0, 1, 1.0, 0.05, false, kSampleInt32, {128}, 1},
      {"the same without offset", {128}, 0, 1, 0, 0.05, false, kSampleInt16, {128}, 1},
      {"divisor 0.3 rounds to 0 and becomes 1", {1}, 0, 0.3, 0, 0.05, false, kSampleInt16, {1}, 1},
      {"divisor -0.3 becomes -1", {1}, 0, -0.3, 0, 0.05, false, kSampleInt16, {1}, -1},
      {"a divisor of about 0 counts as 1", {2}, 0, 1e-9, 0, 0.05, false, kSampleInt16, {2}, 1},
      {"a divisor beyond 16 bits", {1}, 0, 40000, 0, 0.05, false, kSampleInt32, {1}, 40000},
      {"weights beyond 32 bits", {1e12}, 0, 1, 0, 0.05, false, kSampleDouble, {}, 1},
      {"not a number", {std::nan("")}, 0, 1, 0, 0.05, false, kSampleDouble, {}, 1},
      // Separable taps.
      {"separable Gaussian of a tiny deviation",
       {0.0001, 127.9998, 0.0001},
       1,
       128,
       0,
       0.01,
       true,
       kSampleInt16,
       {0, 128, 0},
       128},
      {"separable 256ths, residue to the centre",
       {31.3, 65.4, 31.3},
       1,
       128,
       0,
       0.005,
       true,
       kSampleInt32,
       {63, 130, 63},
       256},
      {"separable whole numbers keep their sum", {1, 2, 1}, 1, 1, 0, 0.05, true, kSampleInt16, {1, 2, 1}, 1},
      {"separable rounding loss goes to the centre",
       {1.4, 2, 1.4},
       1,
       100,
       0,
       0.05,
       true,
       kSampleInt16,
       {1, 3, 1},
       100},
      // One pass stays in 16 bits (60 x 255), the second reaches 60 x 765.
      {"separable second pass beyond 16 bits", {-20, 60, -20}, 1, 20, 0, 0.05, true, kSampleInt32, {-20, 60, -20}, 20},
  };
  for (const Case& c : cases) {
    PreparedKernel kernel;
    ASSERT_EQ(PrepareConvolutionKernel(&kernel, c.values.data(), static_cast<int>(c.values.size()), c.anchor, c.divisor,
                                       c.offset, c.tolerance, c.separable),
              0)
        << c.name;
    EXPECT_EQ(kernel.type, c.type) << c.name;
    EXPECT_EQ(kernel.divisor, c.divisor256) << c.name;
    // The prepared offset is a whole number of levels whichever sample type is chosen: 1.0 becomes
    // 255 and 0 stays 0.
    EXPECT_EQ(kernel.offsetLevels, std::nearbyint(c.offset * 255.0)) << c.name;
    if (c.type == kSampleDouble) {
      ASSERT_EQ(kernel.weights.size(), c.values.size()) << c.name;
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        // NaN is unequal even to itself, so a comparison by value would fail although the weight
        // was passed through as expected.
        if (std::isnan(c.values[i]))
          EXPECT_TRUE(std::isnan(kernel.weights[i])) << c.name;
        else
          EXPECT_DOUBLE_EQ(kernel.weights[i], c.values[i] / c.divisor) << c.name;
      }
    } else {
      EXPECT_EQ(kernel.weights, c.weights) << c.name;
    }
  }
}

TEST_F(ConvolutionTest, PreparationRefusesWhatItCannotUse)
{
  const double values[3] = {1, 1, 1};
  PreparedKernel kernel;
  EXPECT_EQ(PrepareConvolutionKernel(&kernel, values, 3, 1, std::nan(""), 0, 0.05, false), 101);
  EXPECT_EQ(PrepareConvolutionKernel(&kernel, values, 3, 1, std::nan(""), 0, 0.05, true), 101);
  EXPECT_EQ(PrepareConvolutionKernel(&kernel, values, 0, 0, 1, 0, 0.05, false), 101);
  // The anchor has to be an index within the weights; with three of them 0 to 2 are valid and 3 is
  // one too far.
  EXPECT_EQ(PrepareConvolutionKernel(&kernel, values, 3, 3, 1, 0, 0.05, false), 101);
  EXPECT_EQ(PrepareConvolutionKernel(&kernel, nullptr, 3, 1, 1, 0, 0.05, false), 101);
}

// ---------------------------------------------------------------------------
// The drivers against the model

struct RandomCase {
  std::int32_t format;
  int width;
  int height;
  int kernelWidth;
  int kernelHeight;
  int anchorX;
  int anchorY;
  // Holds kernelWidth * kernelHeight weights row after row, or just kernelWidth taps for a
  // separable case.
  std::vector<double> values;
  double divisor;
  double offset;
  double tolerance;
  int edgeMode;
  std::uint32_t border;
  ChannelSelector selector;
  RECT rect; // empty: the whole image
};

RandomCase MakeRandomCase(std::mt19937& random, bool separable)
{
  // Each property is drawn from the one shared generator in a fixed order. Adding, removing or
  // reordering a draw changes this case and the ones after it, so a reported case number is
  // meaningful only for unchanged code. The distributions are not specified bit for bit by the
  // standard, so another standard library may produce other cases.
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  static const std::int32_t formats[] = {PF::Grey8, PF::Bgr24, PF::Bgra32, PF::GreyAlpha16};
  // The last entry stands for a divisor of about 0, which has to count as 1.
  static const double divisors[] = {1, 2, 3, 6, 16, -1, -3, 0.5, 7.3, 256, 1e-9};
  static const double offsets[] = {0, 0, 0.5, -0.25, 1.0};
  static const double tolerances[] = {0.05, 0.01, 0.001};
  static const ChannelSelector selectors[] = {6, 6, 5, 0, 1, 2, 3, 4};
  RandomCase c;
  c.format = formats[pick(0, 3)];
  c.width = pick(1, 9);
  c.height = pick(1, 9);
  c.kernelWidth = pick(1, 7);
  // Separable drivers take no anchor and use the middle tap, so the model must be given the same
  // square kernel and centre. An even count works as well: 4 taps put the anchor at index 2.
  c.kernelHeight = separable ? c.kernelWidth : pick(1, 7);
  c.anchorX = separable ? c.kernelWidth / 2 : pick(0, c.kernelWidth - 1);
  c.anchorY = separable ? c.kernelWidth / 2 : pick(0, c.kernelHeight - 1);
  const int count = separable ? c.kernelWidth : c.kernelWidth * c.kernelHeight;
  // Three sorts of weights steer the cases towards different sample types: small whole numbers,
  // arbitrary reals, and eighths from 0 to 5. An eighth is exactly 32/256, so with a divisor of 1
  // the last sort scales to 256ths without a residue.
  const int kind = pick(0, 2);
  for (int i = 0; i < count; ++i) {
    if (kind == 0)
      c.values.push_back(pick(-4, 9));
    else if (kind == 1)
      c.values.push_back(std::uniform_real_distribution<double>(-2.0, 6.0)(random));
    else
      c.values.push_back(pick(0, 40) / 8.0);
  }
  c.divisor = divisors[pick(0, 10)];
  c.offset = offsets[pick(0, 4)];
  c.tolerance = tolerances[pick(0, 2)];
  c.edgeMode = pick(0, 2);
  c.border = static_cast<std::uint32_t>(random());
  c.selector = selectors[pick(0, 7)];
  c.rect = RECT{0, 0, 0, 0};
  // About a third of the cases get a rectangle. Right and bottom are exclusive and drawn from one
  // past left and top, so it holds at least one pixel and stays inside the image; a right edge not
  // beyond the left can then mean that none was given.
  if (pick(0, 2) == 0) {
    c.rect.left = pick(0, c.width - 1);
    c.rect.top = pick(0, c.height - 1);
    c.rect.right = pick(c.rect.left + 1, c.width);
    c.rect.bottom = pick(c.rect.top + 1, c.height);
  }
  return c;
}

// Every selector must pick a channel of the format, or the window refuses.
bool SelectsSomething(const RandomCase& c)
{
  int count = 0;
  const std::int32_t* channels = PF::GetChannels(c.format, &count);
  for (int i = 0; i < count; ++i) {
    if (IsChannelSelectorValid(c.selector, channels[i]))
      return true;
  }
  return false;
}

void CheckAgainstModel(bool separable, unsigned seed, int cases)
{
  std::mt19937 random(seed);
  for (int n = 0; n < cases; ++n) {
    const RandomCase c = MakeRandomCase(random, separable);
    // A skipped case has already taken its draws, so the cases after it keep their number and
    // content. The number of images compared can therefore be lower than the count asked for.
    if (!SelectsSomething(c))
      continue;
    const std::string what = "case " + std::to_string(n) + (separable ? " separable" : "");
    Image source = Noise(c.format, c.width, c.height, seed + n);
    const Bytes sourceBytes = AllBytes(source);

    // The model's kernel is prepared with 1 in place of a divisor near 0, while the drivers below
    // receive the raw value. They have to arrive at the same replacement by themselves.
    double divisor = std::fabs(c.divisor) < 1e-6 ? 1.0 : c.divisor;
    // Turns the anchor into an index into the weights: column 1 of row 2 in a kernel 5 wide is 2 *
    // 5 + 1 = 11.
    const int anchorIndex = separable ? c.kernelWidth / 2 : c.anchorY * c.kernelWidth + c.anchorX;
    PreparedKernel kernel;
    ASSERT_EQ(PrepareConvolutionKernel(&kernel, c.values.data(), static_cast<int>(c.values.size()), anchorIndex,
                                       divisor, c.offset, c.tolerance, separable),
              0);
    const RECT whole{0, 0, c.width, c.height};
    const RECT& rect = c.rect.right > c.rect.left ? c.rect : whole;
    const Bytes expected = Expected(sourceBytes, c.format, c.width, c.height, kernel, c.kernelWidth, c.kernelHeight,
                                    c.anchorX, c.anchorY, separable, c.edgeMode, c.border, c.selector, rect);

    // Both processor modes are held to the same expected bytes, so a faster path has to match the
    // plain arithmetic exactly, rounding of negative sums included.
    for (const int mode : {kProcessorVariantNever, kProcessorVariantProbe}) {
      const ScopedProcessorVariantMode variant(mode);
      // A destination of another format and content is made over.
      Image destination = Noise(PF::Grey8, c.width, c.height, 99);
      // A null rectangle means the whole image, which is how the drivers are told that none was
      // drawn.
      const RECT* given = c.rect.right > c.rect.left ? &c.rect : nullptr;
      const int code =
          separable
              ? ConvolveImageSeparable(destination, source, c.values.data(), c.kernelWidth, c.divisor, c.offset,
                                       c.tolerance, c.edgeMode, c.border, c.selector, given, nullptr)
              : ConvolveImage(destination, source, c.values.data(), c.kernelWidth, c.kernelHeight, c.divisor, c.anchorX,
                              c.anchorY, c.offset, c.tolerance, c.edgeMode, c.border, c.selector, given, nullptr);
      ASSERT_EQ(code, 0) << what;
      ASSERT_EQ(destination.GetViewFormat(), c.format) << what;
      const Bytes actual = AllBytes(destination);
      // Outside the rectangle the made-over destination holds nothing
      // defined; inside, every byte is the model's.
      const int bpp = PF::GetBitsPerPixel(c.format) / 8;
      for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
          for (int b = 0; b < bpp; ++b) {
            const std::size_t i = (static_cast<std::size_t>(y) * c.width + x) * bpp + b;
            // Converting to int makes a failure print numbers instead of characters. The fatal
            // assertion leaves the function at the first wrong byte, which keeps one fault from
            // flooding the output.
            ASSERT_EQ(int{actual[i]}, int{expected[i]})
                << what << " type " << kernel.type << " mode " << mode << " at " << x << "," << y << " byte " << b;
          }
        }
      }
    }
  }
}

TEST_F(ConvolutionTest, TwoDimensionalKernelsMatchThePixelModel)
{
  CheckAgainstModel(false, 11, 400);
}

TEST_F(ConvolutionTest, SeparableKernelsMatchThePixelModel)
{
  CheckAgainstModel(true, 23, 400);
}

TEST_F(ConvolutionTest, SeparableSumsThatLeaveSixteenBitsStayExact)
{
  // Sharpening taps whose second pass reaches 60 x 765: a bright line
  // between dark ones must come out bright, not wrapped around to dark.
  const double taps[3] = {-20, 60, -20};
  Image source = Flat(PF::Grey8, 5, 5, 0);
  Row(source, 2)[2] = 255;
  Image destination = Make(PF::Grey8, 5, 5);
  ASSERT_EQ(ConvolveImageSeparable(destination, source, taps, 3, 20, 0, 0.05, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  // (60 x (60 x 255 / 20)) / 20 = 2295, clamped.
  EXPECT_EQ(Row(destination, 2)[2], 255);
  // Across, the dark neighbour gets -20 x 255 / 20 = -255. Going down, 60 x -255 / 20 = -765,
  // which must clamp to 0.
  EXPECT_EQ(Row(destination, 2)[1], 0);

  // Taps of both signs whose single passes stay far inside 16 bits: across a
  // checkerboard the first pass gives -2550, 2550, -2550 down the middle
  // column, and the second meets them with -5, 10, -5: 51000 (and -51000 on
  // the inverted board), which must clamp rather than wrap to the other end.
  const double balanced[3] = {-5, 10, -5};
  for (const std::uint8_t corner : {255, 0}) {
    const std::uint8_t other = static_cast<std::uint8_t>(255 - corner);
    Image board = FromBytes(PF::Grey8, 3, 3, {corner, other, corner, other, corner, other, corner, other, corner});
    Image out = Make(PF::Grey8, 3, 3);
    ASSERT_EQ(ConvolveImageSeparable(out, board, balanced, 3, 1, 0, 0.05, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
    // The centre of the board has the same value as its corners, so the clamped result has to
    // equal it: 51000 becomes 255 and -51000 becomes 0.
    EXPECT_EQ(Row(out, 1)[1], corner);
  }
}

TEST_F(ConvolutionTest, OldDestinationPixelsDoNotShowThrough)
{
  const double blur[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  for (const std::int32_t format : {PF::Grey8, PF::GreyAlpha16, PF::Bgr24, PF::Bgra32, PF::PremultipliedBgra32}) {
    for (const ChannelSelector selector : {5, 6}) {
      Image source = Noise(format, 9, 7, 15);
      // Two destinations start with different content, zeros and noise, and receive the same
      // filtering. If a byte were left unwritten, or blended with what was there before, the two
      // results would differ. Selector 5 matters here because alpha then has to come from the
      // source copy and not from the filter.
      Image blank = Flat(format, 9, 7, 0);
      Image used = Noise(format, 9, 7, 16);
      ASSERT_EQ(ConvolveImage(blank, source, blur, 3, 3, 16, 1, 1, 0, 0.05, kEdgeClamp, 0, selector, nullptr, nullptr),
                0);
      ASSERT_EQ(ConvolveImage(used, source, blur, 3, 3, 16, 1, 1, 0, 0.05, kEdgeClamp, 0, selector, nullptr, nullptr),
                0);
      EXPECT_EQ(AllBytes(used), AllBytes(blank)) << format << " selector " << selector;
    }
  }
}

// ---------------------------------------------------------------------------
// Edge cases

TEST_F(ConvolutionTest, OneByOneIdentityCopiesTheSelectedChannels)
{
  const double one = 1.0;
  for (const std::int32_t format : {PF::Grey8, PF::Bgr24, PF::Bgra32}) {
    Image source = Noise(format, 7, 4, 3);
    Image destination;
    ConvolutionOperation identity(&one, 1, 1, 1.0, 0, 0, kEdgeClamp, 6, 0.0, 0.05);
    ASSERT_EQ(identity.Run(destination, source).GetCode(), 0u);
    if (format != PF::Bgra32) {
      EXPECT_EQ(AllBytes(destination), AllBytes(source)) << format;
    } else {
      // Premultiplying and back may only round colour where alpha is not
      // 255; alpha itself is exact.
      const Bytes in = AllBytes(source);
      const Bytes out = AllBytes(destination);
      // Alpha is the fourth byte of a Bgra32 pixel, so the walk starts at 3 and steps by 4.
      for (std::size_t i = 3; i < in.size(); i += 4)
        EXPECT_EQ(out[i], in[i]);
    }
  }
}

TEST_F(ConvolutionTest, OnePixelWideImageWrapsOntoItself)
{
  Image source = Noise(PF::Grey8, 1, 6, 4);
  const Bytes column = AllBytes(source);
  // Three taps across: every neighbour is the pixel itself.
  const double across[3] = {1, 1, 1};
  Image destination = Make(PF::Grey8, 1, 6);
  ASSERT_EQ(ConvolveImage(destination, source, across, 3, 1, 3, 1, 0, 0, 0.05, kEdgeWrap, 0, 6, nullptr, nullptr), 0);
  EXPECT_EQ(AllBytes(destination), column);
  // One tap two rows down: the bottom rows wrap to the top.
  const double down[3] = {0, 0, 1};
  // The kernel is one wide and three high with its anchor on the top weight, so pixel y reads y +
  // 2. In a height of 6, rows 4 and 5 read rows 0 and 1.
  ASSERT_EQ(ConvolveImage(destination, source, down, 1, 3, 1, 0, 0, 0, 0.05, kEdgeWrap, 0, 6, nullptr, nullptr), 0);
  for (int y = 0; y < 6; ++y)
    EXPECT_EQ(Row(destination, y)[0], column[(y + 2) % 6]) << y;
}

TEST_F(ConvolutionTest, KernelsLargerThanTheImage)
{
  // A 1 x 1 image under a 5 x 5 average: clamped, the pixel itself; with a
  // constant edge, one part pixel to 24 parts border.
  Image source = Flat(PF::Bgr24, 1, 1, 200);
  const std::vector<double> box(25, 1.0);
  Image destination = Make(PF::Bgr24, 1, 1);
  ASSERT_EQ(ConvolveImage(destination, source, box.data(), 5, 5, 25, 2, 2, 0, 0.05, kEdgeClamp, 0, 6, nullptr, nullptr),
            0);
  EXPECT_EQ(AllBytes(destination), Bytes(3, 200));
  // Border colour R 100, G 50, B 25 (packed R lowest).
  ASSERT_EQ(ConvolveImage(destination, source, box.data(), 5, 5, 25, 2, 2, 0, 0.05, kEdgeConstant, 0x00193264u, 6,
                          nullptr, nullptr),
            0);
  // In byte order blue, green, red this is 800 / 25 = 32, 1400 / 25 = 56 and 2600 / 25 = 104. A
  // mix-up between the packed order of the border and the byte order of the pixels would swap the
  // outer two.
  EXPECT_EQ(AllBytes(destination), (Bytes{(200 + 24 * 25) / 25, (200 + 24 * 50) / 25, (200 + 24 * 100) / 25}));
  // Separable, wrapped, on a 2 x 1 image with 9 taps.
  Image pair = FromBytes(PF::Grey8, 2, 1, {10, 30});
  destination = Make(PF::Grey8, 2, 1);
  const std::vector<double> taps(9, 1.0);
  ASSERT_EQ(ConvolveImageSeparable(destination, pair, taps.data(), 9, 9, 0, 0.05, kEdgeWrap, 0, 6, nullptr, nullptr),
            0);
  // Across: 9 taps cover 5 of one pixel and 4 of the other.
  const int first = (5 * 10 + 4 * 30) / 9;
  // The taps reach from x - 4 to x + 4, and the five even distances wrap onto the pixel itself.
  // That gives 170 / 9 = 18 and 190 / 9 = 21, both truncated. Going down there is a single row, so
  // nine equal values over 9 change nothing.
  const int second = (4 * 10 + 5 * 30) / 9;
  EXPECT_EQ(AllBytes(destination), (Bytes{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)}));
}

TEST_F(ConvolutionTest, SelectorFiveLeavesAlphaAsCopied)
{
  // A shift one pixel to the left on a Bgra32 image with varying alpha.
  Image source = Noise(PF::Bgra32, 6, 3, 5);
  const Bytes in = AllBytes(source);
  const double shift[3] = {0, 0, 1};
  Image destination = Make(PF::Bgra32, 6, 3);
  ASSERT_EQ(ConvolveImage(destination, source, shift, 3, 1, 1, 1, 0, 0, 0.05, kEdgeClamp, 0, 5, nullptr, nullptr), 0);
  const Bytes out = AllBytes(destination);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * 6 + x) * 4;
      // The weight right of the anchor brings in the pixel at x + 1. In the last column that
      // neighbour is clamped to column 5, so the pixel keeps its own colour.
      const std::size_t from = (static_cast<std::size_t>(y) * 6 + std::min(x + 1, 5)) * 4;
      for (int b = 0; b < 3; ++b)
        EXPECT_EQ(out[at + b], in[from + b]) << x << "," << y;
      EXPECT_EQ(out[at + 3], in[at + 3]) << x << "," << y;
    }
  }
}

TEST_F(ConvolutionTest, DivisorPointThreeActsAsOne)
{
  Image source = Noise(PF::Grey8, 5, 5, 6);
  const double one = 1.0;
  Image destination = Make(PF::Grey8, 5, 5);
  // Dividing by 0.3 would more than triple the levels. The rounded divisor of 1 must leave the
  // image as it is instead.
  ASSERT_EQ(ConvolveImage(destination, source, &one, 1, 1, 0.3, 0, 0, 0, 0.05, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  EXPECT_EQ(AllBytes(destination), AllBytes(source));
}

// ---------------------------------------------------------------------------
// Progress and cancelling

struct CancelProbe {
  // Counts progress calls and can ask for a stop at a chosen one. The call number is compared
  // before it is increased, so cancelAt counts from 0: 7 stops at the eighth call, after seven
  // units of work. The default of -1 matches no call, which turns the probe into a plain counter.
  int calls = 0;
  int cancelAt = -1;

  // Static, because the context takes a plain callback; the probe is found again through the user
  // word that Attach stored. A result of 1 asks for cancelling and 0 lets the work go on.
  static int Callback(ProgressContext& context)
  {
    auto* probe = static_cast<CancelProbe*>(context.GetUserWord1());
    return probe->calls++ == probe->cancelAt ? 1 : 0;
  }

  void Attach(ProgressContext& root)
  {
    // The context keeps a bare pointer to this probe, so the probe must stay alive and in place
    // while a driver runs with that context.
    root.SetUserWord1(this);
    root.SetCancelCallback(&Callback);
  }
};

TEST_F(ConvolutionTest, CancellingGives100AndKeepsTheSourceBelow)
{
  // Bgr24 with every channel selected writes every byte; Bgra32 with
  // selector 5 leaves alpha to the copy; both must end the same way.
  struct Case {
    std::int32_t format;
    ChannelSelector selector;
    bool separable;
  };
  const Case cases[] = {{PF::Bgr24, 6, false}, {PF::Bgr24, 6, true}, {PF::Bgra32, 5, false}, {PF::Bgra32, 5, true}};
  const double shift[3] = {0, 0, 1};
  const double blur[3] = {1, 2, 1};
  for (const Case& c : cases) {
    Image source = Noise(c.format, 8, 6, 7);
    const Bytes in = AllBytes(source);
    auto run = [&](Image& destination, ProgressContext* progress) {
      return c.separable ? ConvolveImageSeparable(destination, source, blur, 3, 4, 0, 0.05, kEdgeClamp, 0, c.selector,
                                                  nullptr, progress)
                         : ConvolveImage(destination, source, shift, 3, 1, 1, 1, 0, 0, 0.05, kEdgeClamp, 0, c.selector,
                                         nullptr, progress);
    };
    // A run without a progress context supplies the finished bytes. The cancelled run uses the
    // same arguments through the lambda, so the units it did complete can be compared with these.
    Image filtered = Make(c.format, 8, 6);
    ASSERT_EQ(run(filtered, nullptr), 0);
    const Bytes done = AllBytes(filtered);

    // Three colour channels a row: unit 7 is row 2, channel 1.
    Image destination = Flat(c.format, 8, 6, 9);
    ProgressContext root;
    CancelProbe probe;
    probe.cancelAt = 7;
    probe.Attach(root);
    EXPECT_EQ(run(destination, &root), 100);
    const Bytes out = AllBytes(destination);
    const int bpp = PF::GetBitsPerPixel(c.format) / 8;
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        for (int b = 0; b < bpp; ++b) {
          const std::size_t i = (static_cast<std::size_t>(y) * 8 + x) * bpp + b;
          // Calls 0 to 6 let seven units through: three channels each in rows 0 and 1, then the
          // first channel, byte 0, in row 2. The remaining bytes must be the source's and not the
          // 9s the destination started with, and alpha, byte 3, is never among the filtered ones.
          const bool written = b < 3 && (y < 2 || (y == 2 && b < 1));
          EXPECT_EQ(out[i], written ? done[i] : in[i])
              << c.format << (c.separable ? " separable " : " ") << x << "," << y << " byte " << b;
        }
      }
    }
  }
}

TEST_F(ConvolutionTest, ProgressCoversEveryRowAndChannel)
{
  Image source = Noise(PF::Bgr24, 4, 5, 8);
  Image destination = Make(PF::Bgr24, 4, 5);
  ProgressContext root;
  CancelProbe probe;
  probe.Attach(root);
  const double one = 1.0;
  ASSERT_EQ(ConvolveImage(destination, source, &one, 1, 1, 1, 0, 0, 0, 0.05, kEdgeClamp, 0, 6, nullptr, &root), 0);
  // The callback is asked once for each row and selected channel, so the count does not depend on
  // the width.
  EXPECT_EQ(probe.calls, 5 * 3);
  // A rectangle counts only its own rows.
  probe.calls = 0;
  // Right and bottom are exclusive, so only rows 1 and 2 are counted, with three channels each.
  const RECT rect{1, 1, 3, 3};
  ASSERT_EQ(ConvolveImage(destination, source, &one, 1, 1, 1, 0, 0, 0, 0.05, kEdgeClamp, 0, 6, &rect, &root), 0);
  EXPECT_EQ(probe.calls, 2 * 3);
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(ConvolutionTest, Failures)
{
  const double one = 1.0;
  Image source = Noise(PF::Bgr24, 4, 4, 9);
  Image smaller = Flat(PF::Bgr24, 3, 4, 1);
  EXPECT_EQ(ConvolveImage(smaller, source, &one, 1, 1, 1, 0, 0, 0, 0.05, 1, 0, 6, nullptr, nullptr), 101);
  EXPECT_EQ(ConvolveImageSeparable(smaller, source, &one, 1, 1, 0, 0.05, 1, 0, 6, nullptr, nullptr), 101);
  // A refused call must not have started writing, so the 1s put in beforehand are still there.
  EXPECT_EQ(AllBytes(smaller), Bytes(3 * 4 * 3, 1));

  // A divisor that is not a number leaves the destination alone.
  Image destination = Flat(PF::Bgr24, 4, 4, 1);
  EXPECT_EQ(ConvolveImage(destination, source, &one, 1, 1, std::nan(""), 0, 0, 0, 0.05, 1, 0, 6, nullptr, nullptr),
            101);
  EXPECT_EQ(ConvolveImageSeparable(destination, source, &one, 1, std::nan(""), 0, 0.05, 1, 0, 6, nullptr, nullptr),
            101);
  EXPECT_EQ(AllBytes(destination), Bytes(4 * 4 * 3, 1));

  // No kernel, a rectangle outside the source, a selector with nothing to
  // select.
  EXPECT_EQ(ConvolveImage(destination, source, &one, 0, 1, 1, 0, 0, 0, 0.05, 1, 0, 6, nullptr, nullptr), 101);
  EXPECT_EQ(ConvolveImageSeparable(destination, source, &one, 0, 1, 0, 0.05, 1, 0, 6, nullptr, nullptr), 101);
  // The right edge of 6 lies beyond the width of 4. Such a rectangle is refused with 101 and is
  // not cut down to fit.
  const RECT outside{2, 2, 6, 4};
  EXPECT_EQ(ConvolveImage(destination, source, &one, 1, 1, 1, 0, 0, 0, 0.05, 1, 0, 6, &outside, nullptr), 101);
  // Selector 3 picks no channel of Bgr24. This gives 102 and not the 101 used for bad sizes,
  // divisors and rectangles, so the two kinds of refusal can be told apart.
  EXPECT_EQ(ConvolveImage(destination, source, &one, 1, 1, 1, 0, 0, 0, 0.05, 1, 0, 3, nullptr, nullptr), 102);

  // The window takes no pixels narrower than a byte.
  Image packed = Make(PF::Indexed4, 4, 4);
  Image packedOut = Make(PF::Indexed4, 4, 4);
  EXPECT_EQ(ConvolveImage(packedOut, packed, &one, 1, 1, 1, 0, 0, 0, 0.05, 1, 0, 6, nullptr, nullptr), 102);

  // The operation: a kernel it could not copy, and the same divisor.
  ConvolutionOperation empty(nullptr, 3, 3, 1.0, 1, 1, 1, 6, 0.0, 0.05);
  Image out;
  // The constructor returns no code, so a kernel given as null is reported when the operation
  // runs, with the same 101 the drivers use.
  EXPECT_EQ(empty.Run(out, source).GetCode(), 101u);
  ConvolutionOperation nan(&one, 1, 1, std::nan(""), 0, 0, 1, 6, 0.0, 0.05);
  EXPECT_EQ(nan.Run(out, source).GetCode(), 101u);
}

// ---------------------------------------------------------------------------
// The operation

TEST_F(ConvolutionTest, AlphaImagesAreFilteredPremultiplied)
{
  // Opaque red, a transparent blue pixel, opaque red: averaged across, the
  // middle must not pick up the invisible blue.
  Image source = FromBytes(PF::Bgra32, 3, 1, {0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 255, 255});
  // Averaging the bytes as stored would give the middle pixel a blue of 255 / 3 = 85. Multiplied
  // by its alpha of 0 the blue vanishes first, the red sums to (255 + 0 + 255) / 3 = 170, and
  // dividing by the new alpha brings it back to 170 x 255 / 170 = 255.
  const double average[3] = {1, 1, 1};
  ConvolutionOperation operation(average, 3, 1, 3.0, 1, 0, kEdgeClamp, 6, 0.0, 0.05);
  Image destination;
  ASSERT_EQ(operation.Run(destination, source).GetCode(), 0u);
  const Bytes out = AllBytes(destination);
  EXPECT_EQ(out[4 + 3], 170); // alpha (255 + 0 + 255) / 3
  EXPECT_EQ(out[4 + 0], 0);   // blue
  EXPECT_EQ(out[4 + 2], 255); // red, 170 premultiplied over alpha 170
  // The source is not touched.
  EXPECT_EQ(AllBytes(source), (Bytes{0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 255, 255}));
}

TEST_F(ConvolutionTest, RefusedOperationLeavesStraightPixelsAlone)
{
  // Half-transparent Bgra32 has no grey channel to filter: the window refuses
  // it after the premultiplied copy was made, and neither the image filtered
  // in place nor an existing destination may come back divided by alpha.
  const Bytes pixels{100, 100, 100, 128, 40, 80, 120, 64};
  const double one = 1.0;
  ConvolutionOperation grey(&one, 1, 1, 1.0, 0, 0, kEdgeClamp, kChannelGrey, 0.0, 0.05);
  Image image = FromBytes(PF::Bgra32, 2, 1, pixels);
  EXPECT_EQ(grey.Run(image, image).GetCode(), 102u);
  // Pixels divided by alpha without having been multiplied would be plain to see: 100 at alpha 128
  // would turn into about 199, and 40 at alpha 64 into about 159.
  EXPECT_EQ(AllBytes(image), pixels);
  Image source = Noise(PF::Bgra32, 2, 1, 17);
  Image destination = FromBytes(PF::Bgra32, 2, 1, pixels);
  EXPECT_EQ(grey.Run(destination, source).GetCode(), 102u);
  EXPECT_EQ(AllBytes(destination), pixels);
}

TEST_F(ConvolutionTest, PremultipliedPixelsAreFilteredAsStored)
{
  // The same bytes as Bgra32 and as premultiplied Bgra32 must filter alike:
  // both are filtered as stored, and nothing may multiply the premultiplied
  // results by alpha once more on their way into the destination.
  Image noise = Noise(PF::Bgra32, 7, 5, 18);
  Bytes bytes = AllBytes(noise);
  // Premultiplied colour cannot exceed its alpha, so each colour byte is lowered to the alpha
  // where needed: 200 at alpha 50 becomes 50. Without this the noise would not be valid in the
  // premultiplied format and the two images could not be compared fairly.
  for (std::size_t i = 0; i < bytes.size(); i += 4)
    for (int b = 0; b < 3; ++b)
      bytes[i + b] = std::min(bytes[i + b], bytes[i + 3]);
  Image straight = FromBytes(PF::Bgra32, 7, 5, bytes);
  Image premultiplied = FromBytes(PF::PremultipliedBgra32, 7, 5, bytes);
  const double blur[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  const double taps[3] = {1, 2, 1};
  for (const ChannelSelector selector : {5, 6}) {
    Image a = Make(PF::Bgra32, 7, 5);
    Image b = Make(PF::PremultipliedBgra32, 7, 5);
    ASSERT_EQ(ConvolveImage(a, straight, blur, 3, 3, 16, 1, 1, 0, 0.05, kEdgeClamp, 0, selector, nullptr, nullptr), 0);
    ASSERT_EQ(ConvolveImage(b, premultiplied, blur, 3, 3, 16, 1, 1, 0, 0.05, kEdgeClamp, 0, selector, nullptr, nullptr),
              0);
    EXPECT_EQ(AllBytes(b), AllBytes(a)) << "selector " << selector;
    ASSERT_EQ(ConvolveImageSeparable(a, straight, taps, 3, 4, 0, 0.05, kEdgeClamp, 0, selector, nullptr, nullptr), 0);
    ASSERT_EQ(ConvolveImageSeparable(b, premultiplied, taps, 3, 4, 0, 0.05, kEdgeClamp, 0, selector, nullptr, nullptr),
              0);
    EXPECT_EQ(AllBytes(b), AllBytes(a)) << "separable, selector " << selector;
  }
  ConvolutionOperation operation(blur, 3, 3, 16.0, 1, 1, kEdgeClamp, 6, 0.0, 0.05);
  Image a;
  Image b;
  ASSERT_EQ(operation.Run(a, straight).GetCode(), 0u);
  ASSERT_EQ(operation.Run(b, premultiplied).GetCode(), 0u);
  EXPECT_EQ(AllBytes(b), AllBytes(a));
}

TEST_F(ConvolutionTest, OperationRegionLeavesTheRestAlone)
{
  for (const std::int32_t format : {PF::Bgr24, PF::Bgra32}) {
    Image source = Noise(format, 6, 5, 10);
    const Bytes before = AllBytes(source);
    Image destination = Noise(format, 6, 5, 11);
    const Bytes old = AllBytes(destination);
    OperationContext context;
    context.destination = &destination;
    context.source = &source;
    // Covers columns 1 to 3 and rows 2 and 3, as right and bottom are exclusive. Outside it,
    // Execute has to keep the destination's earlier bytes, which is why the destination starts as
    // noise from another seed than the source.
    context.region = RECT{1, 2, 4, 4};
    const double one = 1.0;
    ConvolutionOperation identity(&one, 1, 1, 1.0, 0, 0, kEdgeClamp, 6, 0.0, 0.05);
    ASSERT_EQ(identity.Execute(context).GetCode(), 0u);
    const Bytes out = AllBytes(destination);
    const int bpp = BytesPerPixel(destination);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
        for (int b = 0; b < bpp; ++b) {
          const std::size_t i = (static_cast<std::size_t>(y) * 6 + x) * bpp + b;
          if (!inside) {
            EXPECT_EQ(out[i], old[i]) << format << " " << x << "," << y;
          } else if (format == PF::Bgr24 || b == 3) {
            // Colour inside the region is compared for Bgr24 only. With Bgra32 it goes through
            // premultiplying and back, which may round it, so there the check is limited to alpha.
            EXPECT_EQ(out[i], before[i]) << format << " " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST_F(ConvolutionTest, InPlaceGivesWhatAFreshDestinationGets)
{
  // Reaching two rows down and wrapping: the last rows read the first ones,
  // which an in-place pass has already overwritten unless it reads a copy.
  const double down[9] = {0, 1, 0, 0, 1, 0, 0, 1, 0};
  for (const int edge : {kEdgeWrap, kEdgeClamp, kEdgeConstant}) {
    // The three weights sit in the middle column and the anchor is in the top row, so pixel y
    // averages rows y, y + 1 and y + 2. Of the six rows, the last two reach past the bottom.
    ConvolutionOperation operation(down, 3, 3, 3.0, 1, 0, edge, 6, 0.0, 0.05);
    Image source = Noise(PF::Bgr24, 5, 6, 12);
    Image fresh;
    // The fresh result has to be made first, since the next run overwrites the source. The image
    // is created anew for each edge mode for the same reason.
    ASSERT_EQ(operation.Run(fresh, source).GetCode(), 0u);
    ASSERT_EQ(operation.Run(source, source).GetCode(), 0u);
    EXPECT_EQ(AllBytes(source), AllBytes(fresh)) << edge;
  }
}

TEST_F(ConvolutionTest, SeparableOperationRunsTheTapsBothWays)
{
  Image source = Noise(PF::Grey8, 7, 6, 13);
  const double taps[3] = {1, 2, 1};
  const double square[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  // A height of 0 marks the kernel as separable: the three taps run across and then down. The
  // anchor arguments of 0 have no effect here, and the middle tap is used, as the index 1 given to
  // the preparation below shows.
  ConvolutionOperation separable(taps, 3, 0, 4.0, 0, 0, kEdgeClamp, 6, 0.0, 0.05);
  // The same kernel in two dimensions divides once by 16; two passes
  // dividing by 4 each floor in between, so compare with the model instead.
  Image destination;
  ASSERT_EQ(separable.Run(destination, source).GetCode(), 0u);
  PreparedKernel kernel;
  ASSERT_EQ(PrepareConvolutionKernel(&kernel, taps, 3, 1, 4.0, 0, 0.05, true), 0);
  const RECT whole{0, 0, 7, 6};
  EXPECT_EQ(AllBytes(destination),
            Expected(AllBytes(source), PF::Grey8, 7, 6, kernel, 3, 3, 1, 1, true, kEdgeClamp, 0, 6, whole));
  ConvolutionOperation flat(square, 3, 3, 16.0, 1, 1, kEdgeClamp, 6, 0.0, 0.05);
  Image flatOut;
  ASSERT_EQ(flat.Run(flatOut, source).GetCode(), 0u);
  // Both are the same blur within the one level the extra flooring costs.
  const Bytes a = AllBytes(destination);
  const Bytes b = AllBytes(flatOut);
  // The square kernel is the taps multiplied with themselves, and its sum of 16 is 4 x 4. Flooring
  // the first pass takes less than one level from each row, so less than one from their average,
  // and after the second floor the result is at most one level lower.
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_LE(std::abs(int{a[i]} - int{b[i]}), 1) << i;
}

TEST_F(ConvolutionTest, BoundsAndEstimates)
{
  // The weights can all be 0 because bounds, cost and time are checked here without filtering an
  // image; the size and the anchor are what the bounds are worked out from.
  const double values[15] = {};
  ConvolutionOperation wide(values, 5, 3, 1.0, 1, 2, kEdgeClamp, 6, 0.0, 0.05);
  const DRect in{10, 20, 30, 40};
  DRect out;
  // The rectangle grows by the kernel's reach on each side of the anchor. Five columns with anchor
  // 1 reach 1 to the left and 3 to the right, giving 9 and 33; three rows with anchor 2 reach 2 up
  // and none down, giving 18 and 40.
  ASSERT_TRUE(wide.MapBounds(&out, &in, nullptr));
  EXPECT_EQ(out.left, 9);
  EXPECT_EQ(out.top, 18);
  EXPECT_EQ(out.right, 33);
  EXPECT_EQ(out.bottom, 40);
  const double scale[2] = {2.0, 0.5};
  // The scale applies to the reach and not to the rectangle: 10 - 1 x 2 = 8 and 30 + 3 x 2 = 36
  // across, 20 - 2 x 0.5 = 19 and 40 + 0 down.
  ASSERT_TRUE(wide.MapBounds(&out, &in, scale));
  EXPECT_EQ(out.left, 8);
  EXPECT_EQ(out.top, 19);
  EXPECT_EQ(out.right, 36);
  EXPECT_EQ(out.bottom, 40);
  // Five taps across and down reach two pixels each way.
  ConvolutionOperation separable(values, 5, 0, 1.0, 0, 0, kEdgeClamp, 6, 0.0, 0.05);
  ASSERT_TRUE(separable.MapBounds(&out, &in, nullptr));
  EXPECT_EQ(out.left, 8);
  EXPECT_EQ(out.top, 18);
  EXPECT_EQ(out.right, 32);
  EXPECT_EQ(out.bottom, 42);

  EXPECT_EQ(wide.GetId(), kConvolutionOperationId);
  EXPECT_EQ(wide.GetCostPerPixel(), 168.0);
  const double small = wide.EstimateSeconds(100, 100, nullptr);
  EXPECT_GT(small, 0.0);
  // The estimate grows in step with the number of pixels, so double the width takes twice the
  // time. In the next check the scale factors cancel, 2 x 0.5 = 1, and the estimate equals the
  // unscaled one.
  EXPECT_DOUBLE_EQ(wide.EstimateSeconds(200, 100, nullptr), 2 * small);
  EXPECT_DOUBLE_EQ(wide.EstimateSeconds(100, 100, scale), small);
  EXPECT_GT(separable.EstimateSeconds(100, 100, nullptr), 0.0);
}

} // namespace
