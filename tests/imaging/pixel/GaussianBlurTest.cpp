/*
 * Tests Gaussian blurring in two forms, kernel convolution for small deviations and three
 * running-sum box passes from a deviation of ten. Expected pixels come from a slow reference that
 * counts how often each source pixel is read, from direct calls to the lower-level functions, or
 * from values worked out by hand. Helpers build images from byte rows and read them back as byte
 * vectors, so that whole images compare with one equality. Result codes are compared as numbers: 0
 * for success, 100 for a stopped blur and 101 for refused arguments. The cancelling tests share
 * static counters, which have to be armed again before each blur.
 */
#include "imaging/pixel/GaussianBlur.h"

#include "imaging/core/Geometry.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/KernelWindow.h"
#include "imaging/pixel/LibraryTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

class GaussianBlurTest : public ::testing::Test {
protected:
  // GoogleTest calls this before each test, so the library is initialised repeatedly in one
  // process and has to answer 0 each time. A failed ASSERT here skips the test body.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

int BytesPerPixel(const Image& image)
{
  return PF::GetBitsPerPixel(image.GetViewFormat()) / 8;
}

// Rows of pixel bytes, top first.
std::vector<Bytes> Pixels(Image& image)
{
  std::vector<Bytes> rows;
  // Counts pixel bytes only, so any padding at the end of a stored row stays out of the
  // comparison.
  const int count = image.GetWidth() * BytesPerPixel(image);
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    EXPECT_EQ(image.LockRow(&row, y, 0, image.GetWidth()).GetCode(), 0u);
    // Copies the bytes while the row is still locked; the pointer is not used after UnlockRow.
    rows.emplace_back(row, row + count);
    image.UnlockRow(y);
  }
  return rows;
}

// Builds an image from rows laid out as Pixels returns them, each holding width times
// bytes-per-pixel entries; the height is the number of rows. The helpers that return values check
// with EXPECT because GoogleTest's ASSERT macros work only in functions returning void.
Image FromPixels(std::int32_t format, int width, const std::vector<Bytes>& rows)
{
  Image image;
  EXPECT_EQ(image.Create(width, static_cast<int>(rows.size()), format, nullptr, nullptr, 0).GetCode(), 0u);
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    std::uint8_t* row = nullptr;
    EXPECT_EQ(image.LockRow(&row, y, 0, width).GetCode(), 0u);
    std::memcpy(row, rows[y].data(), rows[y].size());
    image.UnlockRow(y);
  }
  return image;
}

// Every byte from a small generator, the same on every run.
Image Noise(std::int32_t format, int width, int height, std::uint32_t seed)
{
  Image image;
  EXPECT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  const int count = width * BytesPerPixel(image);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    EXPECT_EQ(image.LockRow(&row, y, 0, width).GetCode(), 0u);
    for (int i = 0; i < count; ++i) {
      // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on every
      // platform. The top byte is used because the low bits of such a generator repeat after short
      // periods.
      seed = seed * 1664525u + 1013904223u;
      row[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    image.UnlockRow(y);
  }
  return image;
}

// Repeats one pixel over the whole image; the pixel must list its bytes in the order the format
// stores them.
Image Uniform(std::int32_t format, int width, int height, const Bytes& pixel)
{
  std::vector<Bytes> rows(static_cast<std::size_t>(height));
  for (Bytes& row : rows)
    for (int x = 0; x < width; ++x)
      row.insert(row.end(), pixel.begin(), pixel.end());
  return FromPixels(format, width, rows);
}

// How often each source index (size: outside the image) is read by the
// 2 radius + 1 neighbours of `at`.
std::vector<std::int64_t> Multiplicities(int at, int radius, int size, int edgeMode)
{
  // The extra slot at index size collects reads that fall outside the image. Only kEdgeConstant
  // fills it; the other modes map such reads back to a real index.
  std::vector<std::int64_t> counts(static_cast<std::size_t>(size) + 1, 0);
  for (int k = at - radius; k <= at + radius; ++k) {
    int index = k;
    if (k < 0 || k >= size) {
      switch (edgeMode) {
      case kEdgeWrap:
        // The remainder in C++ takes the sign of the dividend, so size is added before the second
        // one: for size 5, k = -1 gives -1 + 5 = 4.
        index = ((k % size) + size) % size;
        break;
      case kEdgeConstant:
        index = size;
        break;
      case kEdgeMirror: {
        // Mirroring does not repeat the edge pixel, so the pattern has period 2 * (size - 1). For
        // size 4 the period is 6: k = -1 becomes 5 and then 6 - 5 = 1, while k = 4 becomes 6 - 4 =
        // 2. A single pixel would give period 0, hence the separate case that avoids dividing by
        // zero.
        const int period = 2 * (size - 1);
        const int m = size == 1 ? 0 : ((k % period) + period) % period;
        index = m < size ? m : period - m;
        break;
      }
      default:
        index = k < 0 ? 0 : size - 1;
      }
    }
    // The counts add up to 2 * radius + 1 whatever the mode. With size 3, radius 1 and clamping,
    // position 0 gives {2, 1, 0} and nothing outside.
    ++counts[static_cast<std::size_t>(index)];
  }
  return counts;
}

// One box pass by counting how often each pixel is read, independent of the
// running sums under test.
std::vector<Bytes> ReferenceBoxPass(Image& image, int radiusX, int radiusY, int edgeMode, std::uint32_t border)
{
  const std::vector<Bytes> in = Pixels(image);
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  const int bpp = BytesPerPixel(image);
  int channelCount = 0;
  const std::int32_t* channels = PF::GetChannels(image.GetViewFormat(), &channelCount);
  // Computed in 64 bits so that the reference stays exact for the huge radii, where area times 255
  // passes 2^32.
  const std::int64_t area = (2 * std::int64_t{radiusX} + 1) * (2 * std::int64_t{radiusY} + 1);
  std::vector<Bytes> out = in;
  for (int y = 0; y < height; ++y) {
    // Each axis maps its coordinates on its own, so a pixel is read as often as its row count
    // times its column count. This keeps the work tied to the image size and not to the radius.
    const std::vector<std::int64_t> cy = Multiplicities(y, radiusY, height, edgeMode);
    for (int x = 0; x < width; ++x) {
      const std::vector<std::int64_t> cx = Multiplicities(x, radiusX, width, edgeMode);
      for (int b = 0; b < bpp; ++b) {
        // A sample takes the border colour as soon as either of its coordinates is outside. The
        // channel list translates the byte position within a pixel into the channel to take from
        // that colour.
        const std::int64_t outside = GetColorChannel(border, channels[b]);
        std::int64_t total = 0;
        // Both loops run one past the last index to include the slot for outside reads. The
        // conditional below picks the border value there, so the pixel rows are never indexed with
        // that slot.
        for (int i = 0; i <= height; ++i) {
          for (int j = 0; j <= width; ++j) {
            const std::int64_t weight = cy[static_cast<std::size_t>(i)] * cx[static_cast<std::size_t>(j)];
            if (weight != 0)
              total += weight * (i == height || j == width ? outside : in[i][static_cast<std::size_t>(j * bpp + b)]);
          }
        }
        // The division truncates, and the box passes must match it exactly. The weights add up to
        // area, so the quotient cannot exceed 255.
        out[y][static_cast<std::size_t>(x * bpp + b)] = static_cast<std::uint8_t>(total / area);
      }
    }
  }
  return out;
}

// Right and bottom are exclusive, and the columns are scaled to bytes. The rectangle must lie
// inside the rows, as nothing is clipped here.
std::vector<Bytes> Crop(const std::vector<Bytes>& rows, const RECT& rect, int bpp)
{
  std::vector<Bytes> out;
  for (int y = rect.top; y < rect.bottom; ++y)
    out.emplace_back(rows[y].begin() + rect.left * bpp, rows[y].begin() + rect.right * bpp);
  return out;
}

// Destination and source may be the same image, which blurs in place. The scale multiplies the
// deviations before a path is chosen.
int RunOperation(GaussianBlurOperation& blur, Image& destination, Image& source, double scale = 1.0)
{
  OperationContext context;
  context.destination = &destination;
  context.source = &source;
  context.scale = scale;
  return static_cast<int>(blur.Execute(context).GetCode());
}

// ---------------------------------------------------------------------------
// Planning

TEST_F(GaussianBlurTest, PlanSwitchesToBoxesAtTen)
{
  // Expected plans by pair of deviations. A kernel side is 2 * ceil(2.5 * sigma) + 1, so 3 gives 2
  // * 8 + 1 = 17. A box radius is sigma + 0.5 rounded half to even, so 3 gives 4, and the last
  // radius is two thirds of that rounded down, here 2. One deviation of ten is enough for boxes,
  // one zero is enough for a copy, and only equal deviations are separable.
  struct Case {
    double sigmaX, sigmaY;
    bool box, copy, separable;
    int kernelWidth, kernelHeight, radiusX, radiusY, lastRadiusX, lastRadiusY;
  } const cases[] = {
      {2, 2, false, false, true, 11, 11, 2, 2, 1, 1},
      {2, 3, false, false, false, 11, 17, 2, 4, 1, 2},
      {9.99, 9.99, false, false, true, 51, 51, 10, 10, 6, 6},
      {9.99, 10, true, false, false, 51, 51, 10, 10, 6, 6},
      {10, 10, true, false, true, 51, 51, 10, 10, 6, 6},
      // 11.5 rounds to the even 12; 12.5 to 12 as well.
      {11, 12, true, false, false, 57, 61, 12, 12, 8, 8},
      {0, 0, false, true, false, 0, 0, 0, 0, 0, 0},
      {0, 5, false, true, false, 0, 0, 0, 6, 0, 4},
  };
  for (const Case& c : cases) {
    const GaussianBlurPlan plan = PlanGaussianBlur(c.sigmaX, c.sigmaY);
    const std::string where = std::to_string(c.sigmaX) + " x " + std::to_string(c.sigmaY);
    EXPECT_EQ(plan.box, c.box) << where;
    EXPECT_EQ(plan.copy, c.copy) << where;
    EXPECT_EQ(plan.separable, c.separable) << where;
    EXPECT_EQ(plan.kernelWidth, c.kernelWidth) << where;
    EXPECT_EQ(plan.kernelHeight, c.kernelHeight) << where;
    EXPECT_EQ(plan.radiusX, c.radiusX) << where;
    EXPECT_EQ(plan.radiusY, c.radiusY) << where;
    EXPECT_EQ(plan.lastRadiusX, c.lastRadiusX) << where;
    EXPECT_EQ(plan.lastRadiusY, c.lastRadiusY) << where;
  }
  // Deviations far beyond any image keep their radii inside 32-bit sums.
  EXPECT_EQ(PlanGaussianBlur(1e12, 1e300).radiusX, kMaxBoxRadius);
  // The infinite-looking and the undefined input both need an explicit answer, because converting
  // an out-of-range value or NaN to an integer is undefined in C++.
  EXPECT_EQ(GaussianRadius(1e300), kMaxBoxRadius);
  EXPECT_EQ(GaussianRadius(std::nan("")), 0);
}

TEST_F(GaussianBlurTest, OperationTakesThePlannedPath)
{
  Image source = Noise(PF::Bgr24, 37, 29, 7);
  const auto viaOperation = [&](double sigma, double scale) {
    // A second deviation of 0.0 means the same as the first, so these blurs are equal on both
    // axes.
    GaussianBlurOperation blur(sigma, 0.0, 0.01);
    Image out;
    EXPECT_EQ(RunOperation(blur, out, source, scale), 0);
    return Pixels(out);
  };
  const auto viaBoxes = [&](int radius) {
    Image out;
    // A deviation of 10 plans radius 10 for the first two passes; BoxBlur3 derives the smaller
    // last radius itself.
    EXPECT_EQ(BoxBlur3(out, source, radius, radius, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
    return Pixels(out);
  };
  const auto viaKernel = [&](double sigma) {
    Image out;
    // The destination gets the format and size of the source before the kernel call, whereas the
    // box call above is given an empty image.
    EXPECT_EQ(out.CreateLike(source, kViewReadWrite, nullptr).GetCode(), 0u);
    EXPECT_EQ(GaussianBlur(out, source, sigma, sigma, 0.01, nullptr, nullptr), 0);
    return Pixels(out);
  };

  const std::vector<Bytes> boxes10 = viaBoxes(10);
  const std::vector<Bytes> kernel999 = viaKernel(9.99);
  // If both paths gave the same pixels, the comparisons below could not tell which one the
  // operation took.
  ASSERT_NE(boxes10, kernel999);
  EXPECT_EQ(viaOperation(10.0, 1.0), boxes10);
  EXPECT_EQ(viaOperation(9.99, 1.0), kernel999);
  // The context scale multiplies the deviation before the threshold.
  EXPECT_EQ(viaOperation(5.0, 2.0), boxes10);
  // Doubling is exact in binary floating point, so 4.995 * 2.0 is the very same double as 9.99 and
  // the outputs can be compared byte for byte.
  EXPECT_EQ(viaOperation(4.995, 2.0), kernel999);
  EXPECT_EQ(viaOperation(2.0, 2.0), viaKernel(4.0));
}

TEST_F(GaussianBlurTest, BoundsAndEstimate)
{
  GaussianBlurOperation blur(2.0, 0.0, 0.01);
  EXPECT_EQ(blur.GetSigmaY(), 2.0);
  EXPECT_EQ(blur.GetId(), kGaussianBlurOperationId);
  const DRect in{10, 20, 110, 220};
  const double scale[2] = {2.0, 3.0};
  // Horizontally the margin is (5 + 1) * 2 = 12, giving 10 - 12 = -2 and 110 + 12 = 122.
  // Vertically it is 6 * 3 = 18, giving 20 - 18 = 2 and 220 + 18 = 238.
  DRect out{};
  ASSERT_TRUE(blur.MapBounds(&out, &in, scale));
  // Radius ceil(5) = 5, one more pixel, times the scale.
  EXPECT_DOUBLE_EQ(out.left, -2.0);
  EXPECT_DOUBLE_EQ(out.top, 2.0);
  EXPECT_DOUBLE_EQ(out.right, 122.0);
  EXPECT_DOUBLE_EQ(out.bottom, 238.0);
  // Even the box path reports the Gaussian's reach.
  GaussianBlurOperation wide(20.0, 20.0, 0.01);
  // A null scale counts as 1, so the margin is ceil(2.5 * 20) + 1 = 51.
  ASSERT_TRUE(wide.MapBounds(&out, &in, nullptr));
  EXPECT_DOUBLE_EQ(out.left, 10.0 - 51.0);

  // Equal deviations cost 40 x sigma per pixel, unequal 70 x sx x sy.
  GaussianBlurOperation unequal(2.0, 3.0, 0.01);
  const double equalSeconds = blur.EstimateSeconds(1000, 1000, nullptr);
  // The ratio below cancels whatever time the machine needs per unit of work, leaving 70 * 2 * 3 =
  // 420 against 40 * 2 = 80. The estimate must be positive before it can be a divisor.
  ASSERT_GT(equalSeconds, 0.0);
  EXPECT_NEAR(unequal.EstimateSeconds(1000, 1000, nullptr) / equalSeconds, 420.0 / 80.0, 1e-9);
}

TEST_F(GaussianBlurTest, KernelsAreNormalisedGaussians)
{
  // Stored row by row, 17 rows of 11 values, so the centre is row 8, column 5.
  std::vector<double> square(11 * 17);
  BuildGaussianKernel(square.data(), 11, 17, 2.0, 3.0);
  double sum = 0;
  for (double v : square)
    sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // Centred, and the ratio along each axis follows its own deviation.
  EXPECT_NEAR(square[8 * 11 + 5] / square[8 * 11 + 7], std::exp(0.5 * 4.0 / 4.0), 1e-12);
  // Three rows below the centre at deviation 3 the weight falls by exp(-0.5), the same factor as
  // two columns across at deviation 2 above.
  EXPECT_NEAR(square[8 * 11 + 5] / square[11 * 11 + 5], std::exp(0.5 * 9.0 / 9.0), 1e-12);
  EXPECT_DOUBLE_EQ(square[0], square[11 * 17 - 1]);

  // The one-dimensional taps are the square roots of the diagonal of the
  // two-dimensional kernel with equal deviations.
  std::vector<double> diagonal(11 * 11);
  // With equal deviations a diagonal entry is the square of a tap, and the normalising sum is the
  // square of the one-dimensional sum. The square root therefore gives the normalised tap with no
  // further scaling.
  BuildGaussianKernel(diagonal.data(), 11, 11, 2.0, 2.0);
  std::vector<double> taps(11);
  BuildGaussianKernel1D(taps.data(), 11, 2.0);
  for (int i = 0; i < 11; ++i)
    EXPECT_NEAR(taps[i], std::sqrt(diagonal[i * 11 + i]), 1e-12) << i;
}

// ---------------------------------------------------------------------------
// Box passes

TEST_F(GaussianBlurTest, BoxRowSumsRunAlongTheRow)
{
  // Window row for radius 1 over 4 pixels: 4 + 2 samples and the spare 0.
  const std::int32_t in[] = {1, 2, 3, 4, 5, 6, 0};
  // The first sum is 1 + 2 + 3 = 6; each later one adds the sample entering the window and drops
  // the one leaving it, so the next is 6 + 4 - 1 = 9.
  std::int32_t out[4] = {};
  BoxRowSums(out, in, 4, 1);
  EXPECT_EQ(std::vector<std::int32_t>(out, out + 4), (std::vector<std::int32_t>{6, 9, 12, 15}));
  std::int32_t copy[6] = {};
  // With radius 0 the window is one sample wide, so the sums are the samples themselves.
  BoxRowSums(copy, in, 6, 0);
  EXPECT_EQ(std::vector<std::int32_t>(copy, copy + 6), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(GaussianBlurTest, OneColumnPassAveragesThreeRows)
{
  // A single column with radius 0 across leaves only the vertical sums at work. The third row no
  // longer reaches the bright pixel and is already 0.
  Image source = FromPixels(PF::Grey8, 1, {{250}, {0}, {0}, {0}, {0}});
  Image destination;
  ASSERT_EQ(BoxBlurPass(destination, source, 0, 1, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  // (250 + 250 + 0) / 3 with the top row clamped, then 250 / 3.
  EXPECT_EQ(Pixels(destination), (std::vector<Bytes>{{166}, {83}, {0}, {0}, {0}}));
}

TEST_F(GaussianBlurTest, BoxPassMatchesDirectAverage)
{
  // The sizes include radii larger than the image, where one window meets the same pixel several
  // times, a zero radius on one axis, and a single pixel under mirroring.
  struct Case {
    std::int32_t format;
    int width, height, radiusX, radiusY, edgeMode;
  } const cases[] = {
      {PF::Grey8, 13, 9, 1, 1, kEdgeClamp},      {PF::Bgr24, 13, 9, 3, 2, kEdgeClamp},
      {PF::Bgra32, 7, 11, 0, 4, kEdgeClamp},     {PF::Bgr24, 5, 4, 9, 7, kEdgeClamp},
      {PF::GreyAlpha16, 8, 6, 2, 3, kEdgeClamp}, {PF::Bgr24, 13, 9, 3, 2, kEdgeWrap},
      {PF::Bgra32, 6, 5, 8, 1, kEdgeWrap},       {PF::Bgr24, 13, 9, 4, 3, kEdgeMirror},
      {PF::Bgra32, 9, 7, 2, 2, kEdgeConstant},   {PF::Grey8, 1, 1, 5, 5, kEdgeMirror},
  };
  // Four different bytes, so that a mix-up of channels shows in the result. Only the kEdgeConstant
  // case reads it.
  const std::uint32_t border = 0x80C01040;
  for (const Case& c : cases) {
    Image source = Noise(c.format, c.width, c.height, static_cast<std::uint32_t>(c.width * 31 + c.radiusX));
    // Taken before the in-place pass further down overwrites the source.
    const std::vector<Bytes> expected = ReferenceBoxPass(source, c.radiusX, c.radiusY, c.edgeMode, border);
    const std::string where = "format " + std::to_string(c.format) + " radii " + std::to_string(c.radiusX) + "," +
                              std::to_string(c.radiusY) + " edge " + std::to_string(c.edgeMode);
    Image destination;
    ASSERT_EQ(BoxBlurPass(destination, source, c.radiusX, c.radiusY, c.edgeMode, border, 6, nullptr, nullptr), 0)
        << where;
    EXPECT_EQ(Pixels(destination), expected) << where;
    // Into itself: rows already written are never read back.
    ASSERT_EQ(BoxBlurPass(source, source, c.radiusX, c.radiusY, c.edgeMode, border, 6, nullptr, nullptr), 0) << where;
    EXPECT_EQ(Pixels(source), expected) << where << " in place";
  }
}

TEST_F(GaussianBlurTest, BoxPassLeavesUnselectedChannelsAndOtherRowsAlone)
{
  Image source = Noise(PF::Bgra32, 10, 8, 3);
  const std::vector<Bytes> before = Pixels(source);
  // Computed for the whole image, because pixels inside the rectangle still average neighbours
  // from outside it.
  const std::vector<Bytes> blurred = ReferenceBoxPass(source, 2, 1, kEdgeClamp, 0);
  // A recognisable fill: byte b of each pixel holds b + 1, so a write outside the rectangle shows.
  Image destination = Uniform(PF::Bgra32, 10, 8, {1, 2, 3, 4});
  const RECT rect{2, 3, 7, 6};
  // Selector 5: colour only, alpha stays as copied from the source.
  ASSERT_EQ(BoxBlurPass(destination, source, 2, 1, kEdgeClamp, 0, 5, &rect, nullptr), 0);
  const std::vector<Bytes> after = Pixels(destination);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      for (int b = 0; b < 4; ++b) {
        // Three outcomes: outside the rectangle the fill survives, inside it alpha comes unblurred
        // from the source, and the colour bytes are blurred. Selector 6, used by the other tests,
        // blurs every channel.
        const std::uint8_t expected = !inside  ? static_cast<std::uint8_t>(b + 1)
                                      : b == 3 ? before[y][x * 4 + b]
                                               : blurred[y][x * 4 + b];
        EXPECT_EQ(after[y][x * 4 + b], expected) << x << "," << y << " byte " << b;
      }
    }
  }
}

TEST_F(GaussianBlurTest, BoxBlur3IsTwoPassesAndATwoThirdsPass)
{
  Image source = Noise(PF::Bgr24, 41, 23, 11);
  Image once, twice, expected;
  ASSERT_EQ(BoxBlurPass(once, source, 10, 7, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  ASSERT_EQ(BoxBlurPass(twice, once, 10, 7, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  // Two thirds of 10 and 7, rounded down, are 6 and 4.
  ASSERT_EQ(BoxBlurPass(expected, twice, 6, 4, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  Image destination;
  ASSERT_EQ(BoxBlur3(destination, source, 10, 7, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  EXPECT_EQ(Pixels(destination), Pixels(expected));
}

// The later passes read around the rectangle, so the earlier ones must have
// blurred that margin too, not left it blank.
TEST_F(GaussianBlurTest, BoxBlur3OfARectangleMatchesTheWholeImage)
{
  Image source = Noise(PF::Bgr24, 40, 30, 5);
  // Radii 4 and 3 have last radii 2 and 2, so the three passes together reach 4 + 4 + 2 = 10
  // columns and 3 + 3 + 2 = 8 rows beyond the rectangle. That area, columns 2 to 34 and rows 1 to
  // 27, still lies inside the image.
  const RECT rect{12, 9, 25, 20};
  for (const int edgeMode : {kEdgeClamp, kEdgeWrap, kEdgeMirror}) {
    Image whole;
    ASSERT_EQ(BoxBlur3(whole, source, 4, 3, edgeMode, 0, 6, nullptr, nullptr), 0);
    Image part;
    ASSERT_EQ(BoxBlur3(part, source, 4, 3, edgeMode, 0, 6, &rect, nullptr), 0);
    EXPECT_EQ(Crop(Pixels(part), rect, 3), Crop(Pixels(whole), rect, 3)) << "edge " << edgeMode;
  }
  // A rectangle reaching past the image is cut to it.
  const RECT past{30, 25, 60, 50};
  Image whole;
  ASSERT_EQ(BoxBlur3(whole, source, 4, 3, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  Image part;
  ASSERT_EQ(BoxBlur3(part, source, 4, 3, kEdgeClamp, 0, 6, &past, nullptr), 0);
  // The comparison uses the clipped rectangle, since rows from 30 and columns from 40 do not
  // exist. This rectangle touches the right and bottom borders, so clamping there takes part in
  // the result.
  EXPECT_EQ(Crop(Pixels(part), RECT{30, 25, 40, 30}, 3), Crop(Pixels(whole), RECT{30, 25, 40, 30}, 3));
}

// Radii around 1450 and up make box sums that no longer fit 32 bits.
TEST_F(GaussianBlurTest, HugeRadiiDoNotOverflow)
{
  // 2901 x 2901 is the largest square box whose sums of 255 fit 31 bits;
  // 4201 x 4201 sums pass even 2^32.
  for (const int radius : {1450, 2100}) {
    // Every average must come back as 255; a sum that wrapped around would give a smaller value.
    Image white = Uniform(PF::Grey8, 3, 2, {255});
    Image destination;
    ASSERT_EQ(BoxBlurPass(destination, white, radius, radius, kEdgeClamp, 0, 6, nullptr, nullptr), 0) << radius;
    EXPECT_EQ(Pixels(destination), Pixels(white)) << radius;

    // Uneven values check the same sums against the 64-bit reference, where the clamped edge
    // pixels are counted a thousand times or more.
    Image mixed = FromPixels(PF::Grey8, 3, {{255, 0, 254}, {1, 255, 128}});
    ASSERT_EQ(BoxBlurPass(destination, mixed, radius, radius, kEdgeClamp, 0, 6, nullptr, nullptr), 0) << radius;
    EXPECT_EQ(Pixels(destination), ReferenceBoxPass(mixed, radius, radius, kEdgeClamp, 0)) << radius;
  }
  Image source = Uniform(PF::Grey8, 2, 2, {9});
  Image destination;
  // One past the largest radius and a negative radius are both refused.
  EXPECT_EQ(BoxBlurPass(destination, source, kMaxBoxRadius + 1, 0, kEdgeClamp, 0, 6, nullptr, nullptr), 101);
  EXPECT_EQ(BoxBlurPass(destination, source, 0, -1, kEdgeClamp, 0, 6, nullptr, nullptr), 101);
}

// Every whole multiple of the area divides exactly, the case a rounded
// reciprocal would get wrong.
TEST_F(GaussianBlurTest, BoxAveragesOfFlatImagesAreExact)
{
  std::vector<Bytes> column;
  for (int v = 0; v < 256; ++v)
    column.push_back({static_cast<std::uint8_t>(v)});
  // Blurred across its width of one pixel, each row reads only its own value through clamping. For
  // value 200 and radius 7 the sum is 3000 and 3000 / 15 is exactly 200, but a quotient even
  // slightly too small would truncate to 199.
  Image ramp = FromPixels(PF::Grey8, 1, column);
  std::vector<Bytes> row(1);
  for (int v = 0; v < 256; ++v)
    row[0].push_back(static_cast<std::uint8_t>(v));
  // The same values in one row, blurred vertically, so that the column sums are checked as well.
  Image across = FromPixels(PF::Grey8, 256, row);
  for (const int radius : {1, 2, 7, 50, 333}) {
    Image destination;
    ASSERT_EQ(BoxBlurPass(destination, ramp, radius, 0, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
    EXPECT_EQ(Pixels(destination), column) << radius;
    ASSERT_EQ(BoxBlurPass(destination, across, 0, radius, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
    EXPECT_EQ(Pixels(destination), row) << radius;
  }
}

TEST_F(GaussianBlurTest, ConstantImagesStayConstant)
{
  const Bytes pixel{17, 130, 251};
  Image source = Uniform(PF::Bgr24, 23, 19, pixel);
  for (const double sigma : {0.7, 2.0, 3.5, 12.0, 30.0}) {
    // The second deviation is half as large again, so 0.7, 2.0 and 3.5 take the two-dimensional
    // kernel, while 12 and 30 take the boxes. Either way the weights must add up to one for the
    // colour to survive.
    GaussianBlurOperation blur(sigma, sigma * 1.5, 0.01);
    Image destination;
    ASSERT_EQ(RunOperation(blur, destination, source), 0) << sigma;
    EXPECT_EQ(Pixels(destination), Pixels(source)) << sigma;
  }
  Image destination;
  ASSERT_EQ(BoxBlurPass(destination, source, 3, 5, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  EXPECT_EQ(Pixels(destination), Pixels(source));
}

TEST_F(GaussianBlurTest, SigmaZeroCopies)
{
  // Half-transparent pixels would lose colour through premultiplying.
  Image source = Noise(PF::Bgra32, 9, 7, 21);
  GaussianBlurOperation blur(0.0, 0.0, 0.01);
  Image destination;
  ASSERT_EQ(RunOperation(blur, destination, source), 0);
  EXPECT_EQ(Pixels(destination), Pixels(source));

  Image grey = Noise(PF::Grey8, 9, 7, 22);
  Image copy;
  // One zero deviation is enough for a plain copy, even with 5 on the other axis.
  ASSERT_EQ(GaussianBlur(copy, grey, 0.0, 5.0, 0.01, nullptr, nullptr), 0);
  EXPECT_EQ(Pixels(copy), Pixels(grey));
}

TEST_F(GaussianBlurTest, PremultipliedBlurKeepsAPureColourPure)
{
  // An opaque red pixel amid transparent black, and for the box path (whose
  // first 21 x 21 average of one pixel truncates to nothing) a red square.
  // Transparent white shows that the colour of invisible pixels is ignored.
  const int size = 41;
  const int middle = size / 2;
  // Each pair holds the half-width of the red square and the colour byte of the transparent
  // surroundings; 0 stands for a single pixel and 3 for a 7 x 7 square.
  const std::pair<int, std::uint8_t> cases[] = {{0, 0}, {0, 255}, {3, 0}, {3, 255}};
  for (const auto& [half, background] : cases) {
    std::vector<Bytes> rows(size, Bytes(size * 4, background));
    for (Bytes& row : rows)
      for (int x = 0; x < size; ++x)
        row[x * 4 + 3] = 0;
    // The bytes are in blue, green, red, alpha order. The temporary vector lives until the memcpy
    // call has finished.
    for (int y = middle - half; y <= middle + half; ++y)
      for (int x = middle - half; x <= middle + half; ++x)
        std::memcpy(&rows[y][x * 4], Bytes{0, 0, 255, 255}.data(), 4);
    Image source = FromPixels(PF::Bgra32, size, rows);
    // 1.5 takes the kernel path and 10 the box path. A 7 x 7 square gives the first box average 49
    // * 255 / 441, about 28, so it survives truncation, whereas one pixel gives 255 / 441, which
    // becomes 0.
    const double sigma = half == 0 ? 1.5 : 10.0;
    GaussianBlurOperation blur(sigma, sigma, 0.01);
    Image destination;
    ASSERT_EQ(RunOperation(blur, destination, source), 0) << sigma;
    const std::vector<Bytes> out = Pixels(destination);
    int coloured = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const std::uint8_t* p = &out[y][x * 4];
        // A pixel with zero alpha has no visible colour, so its colour bytes are not checked.
        if (p[3] == 0)
          continue;
        ++coloured;
        ASSERT_EQ(Bytes(p, p + 3), (Bytes{0, 0, 255})) << sigma << " at " << x << "," << y << " alpha " << int{p[3]};
      }
    }
    // These two checks prove that a blur took place: the centre lost opacity, and visible pixels
    // cover more than the square with a one-pixel border, that is more than 9 or 81 of them.
    EXPECT_LT(out[middle][middle * 4 + 3], 255) << sigma;
    EXPECT_GT(coloured, (2 * half + 3) * (2 * half + 3)) << sigma;
  }
}

TEST_F(GaussianBlurTest, PremultipliedPixelsAreBlurredAsStored)
{
  // The same bytes as Bgra32 and as premultiplied Bgra32 must blur alike on
  // both paths; a premultiplied insert of the averages would darken them by
  // alpha once per pass.
  Image noise = Noise(PF::Bgra32, 17, 13, 23);
  std::vector<Bytes> rows = Pixels(noise);
  // A premultiplied colour cannot exceed its alpha, so the noise is cut to valid values: 200 under
  // alpha 80 becomes 80.
  for (Bytes& row : rows)
    for (std::size_t i = 0; i < row.size(); i += 4)
      for (int b = 0; b < 3; ++b)
        row[i + b] = std::min(row[i + b], row[i + 3]);
  Image straight = FromPixels(PF::Bgra32, 17, rows);
  Image premultiplied = FromPixels(PF::PremultipliedBgra32, 17, rows);
  for (const double sigma : {1.5, 12.0}) {
    GaussianBlurOperation blur(sigma, sigma, 0.01);
    Image a;
    Image b;
    ASSERT_EQ(RunOperation(blur, a, straight), 0) << sigma;
    ASSERT_EQ(RunOperation(blur, b, premultiplied), 0) << sigma;
    EXPECT_EQ(Pixels(b), Pixels(a)) << sigma;
  }
  Image a;
  Image b;
  ASSERT_EQ(BoxBlurPass(a, straight, 2, 1, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  ASSERT_EQ(BoxBlurPass(b, premultiplied, 2, 1, kEdgeClamp, 0, 6, nullptr, nullptr), 0);
  EXPECT_EQ(Pixels(b), Pixels(a));
}

TEST_F(GaussianBlurTest, IndexedSourcesAreRefused)
{
  // An average of palette indexes is not the index of an average colour, so such sources have to
  // be rejected on the kernel path (2.0) and the box path (12.0) alike.
  const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  Image source;
  ASSERT_EQ(source.Create(6, 4, PF::Indexed8, nullptr, palette, 2).GetCode(), 0u);
  for (const double sigma : {2.0, 12.0}) {
    GaussianBlurOperation blur(sigma, sigma, 0.01);
    Image destination;
    EXPECT_EQ(RunOperation(blur, destination, source), 101) << sigma;
  }
  Image destination;
  EXPECT_EQ(BoxBlur3(destination, source, 10, 10, kEdgeClamp, 0, 6, nullptr, nullptr), 101);
  EXPECT_EQ(GaussianBlur(destination, source, 2.0, 2.0, 0.01, nullptr, nullptr), 101);

  // Deviations that are no deviations.
  Image grey = Noise(PF::Grey8, 6, 4, 1);
  // NaN has radius 0 in GaussianRadius, yet the operation must refuse it and not treat it as a
  // copy. The negative values lie on both sides of ten in magnitude.
  for (const double sigma : {-3.0, -20.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    GaussianBlurOperation blur(sigma, 0.0, 0.01);
    Image out;
    EXPECT_EQ(RunOperation(blur, out, grey), 101) << sigma;
  }
}

// ---------------------------------------------------------------------------
// Cancelling

struct StopAt {
  // Callback is a static function without an object to hold its state, so the counters are static
  // and shared by all tests. Counts carry on from blur to blur until Arm resets them.
  static inline int calls = 0;
  static inline int stopAt = 0;
  static inline int stepAtStop = -1;
  static int Callback(ProgressContext& context)
  {
    // The first stopAt - 1 questions answer 0, which lets the blur go on. With stopAt 3 the first
    // two pass, and the third records the current step and stops.
    if (++calls < stopAt)
      return 0;
    stepAtStop = context.GetCurrentStep();
    return 1;
  }
  static void Arm(ProgressContext& root, int at)
  {
    calls = 0;
    stopAt = at;
    // The value -1 remains if no stop was ever requested, and so differs from the first step, 0.
    stepAtStop = -1;
    root.SetCancelCallback(&Callback);
  }
};

TEST_F(GaussianBlurTest, StoppingEndsWith100)
{
  Image source = Noise(PF::Bgr24, 20, 16, 9);
  // One deviation for each path: 2.0 is separable, 2.5 with 3.0 uses the two-dimensional kernel,
  // and 15 uses boxes. Each must pass on a stop at the very first question.
  for (const double sigma : {2.0, 2.5, 15.0}) {
    ProgressContext root;
    StopAt::Arm(root, 1);
    GaussianBlurOperation blur(sigma, sigma == 2.5 ? 3.0 : sigma, 0.01);
    blur.SetProgress(&root);
    Image destination;
    EXPECT_EQ(RunOperation(blur, destination, source), 100) << sigma;
  }
}

TEST_F(GaussianBlurTest, StoppedPassKeepsTheSourceBelow)
{
  Image source = Noise(PF::Grey8, 8, 6, 6);
  const std::vector<Bytes> blurred = ReferenceBoxPass(source, 2, 2, kEdgeClamp, 0);
  const std::vector<Bytes> before = Pixels(source);
  ProgressContext root;
  // The pass asks before it writes a row, so a stop at the third question leaves rows 0 and 1
  // blurred. The rows from 2 on must hold the source pixels, not uninitialised memory.
  StopAt::Arm(root, 3);
  Image destination;
  ASSERT_EQ(BoxBlurPass(destination, source, 2, 2, kEdgeClamp, 0, 6, nullptr, &root), 100);
  const std::vector<Bytes> after = Pixels(destination);
  for (int y = 0; y < 6; ++y)
    EXPECT_EQ(after[y], y < 2 ? blurred[y] : before[y]) << y;
}

TEST_F(GaussianBlurTest, StoppingInTheSecondBoxPassEndsTheRest)
{
  // One channel of 6 rows: each pass asks 6 times, so the 8th question
  // falls in the second pass.
  Image source = Noise(PF::Grey8, 8, 6, 4);
  ProgressContext root;
  StopAt::Arm(root, 8);
  Image destination;
  EXPECT_EQ(BoxBlur3(destination, source, 12, 12, kEdgeClamp, 0, 6, nullptr, &root), 100);
  // Exactly 8 questions mean that nothing asked again after the stop and the third pass never
  // began. Steps count from 0, so the second pass is step 1.
  EXPECT_EQ(StopAt::calls, 8);
  EXPECT_EQ(StopAt::stepAtStop, 1);

  // Without the stop all three passes run: 18 questions.
  StopAt::Arm(root, 1000);
  EXPECT_EQ(BoxBlur3(destination, source, 12, 12, kEdgeClamp, 0, 6, nullptr, &root), 0);
  EXPECT_EQ(StopAt::calls, 18);
}

TEST_F(GaussianBlurTest, StopBeforeTheLastBoxPassLeavesStraightPixelsAlone)
{
  // The first two passes write only their scratch image; a stop in either
  // must not leave the destination, here the image itself, divided by alpha.
  Image image = Uniform(PF::Bgra32, 12, 10, {100, 60, 20, 128});
  const std::vector<Bytes> before = Pixels(image);
  // Four channels of 10 rows make 40 questions per pass. Question 1 opens the first pass, 41 opens
  // the second and 80 is the last one before the final pass starts writing to the destination.
  for (const int at : {1, 41, 80}) {
    ProgressContext root;
    StopAt::Arm(root, at);
    GaussianBlurOperation blur(12.0, 12.0, 0.01);
    blur.SetProgress(&root);
    EXPECT_EQ(RunOperation(blur, image, image), 100) << at;
    EXPECT_EQ(StopAt::stepAtStop, at == 1 ? 0 : 1) << at;
    EXPECT_EQ(Pixels(image), before) << at;
  }
}

} // namespace
