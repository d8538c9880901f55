/*
 * Checks the resize kernels, the weight table behind area averaging, the rule that picks a kernel,
 * and ResizeOperation, which ties them together. Each test builds small images from a constant, a
 * formula or seeded noise, runs a kernel over them, and compares bytes with worked values or with
 * a second route that must agree. The kernels share one signature, so many tests loop over a
 * single table of them and treat the sampled one apart, because it refuses scales below 2.
 * Allocation failures and processor modes outlast a single call, so tests set them just around the
 * call they are meant for.
 */
#include "imaging/pixel/Resize.h"

#include "imaging/core/Image.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "platform/base/Allocation.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using imaging_test::Make;
using imaging_test::ProgressProbe;
using imaging_test::Row;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

class ResizeTest : public ::testing::Test {
protected:
  // GoogleTest runs this before each test, and a failed ASSERT here skips the test body. Tests
  // sharing one process repeat the call, so InitImagingLibrary has to return 0 on later calls as
  // well.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// Integer division gives 0 for formats under 8 bits per pixel. Painted, Pixel and AllBytes build
// on this, so they suit only formats with whole-byte pixels; for 1-bit or 4-bit images Pixel and
// AllBytes would return nothing and comparisons would pass emptily. Tests on packed formats read
// the rows directly instead.
int BytesPerPixel(const Image& image)
{
  return PixelFormat::GetBitsPerPixel(image.GetStorageFormat()) / 8;
}

// Every pixel set to the same bytes.
Image Uniform(std::int32_t format, int width, int height, const Bytes& pixel)
{
  Image image = Make(format, width, height);
  // The step between pixels is the length of the given byte list, not the format's own size, so
  // the caller must pass exactly one pixel's worth of bytes, such as four for Bgra32.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      std::memcpy(Row(image, y) + x * pixel.size(), pixel.data(), pixel.size());
  }
  return image;
}

// Pixel bytes from a function of (x, y, byte).
Image Painted(std::int32_t format, int width, int height, const std::function<int(int, int, int)>& byte)
{
  Image image = Make(format, width, height);
  const int bpp = BytesPerPixel(image);
  // The function is called row by row, then by column, then by byte. Noise depends on that fixed
  // order, since each call draws the next random number. Results are cut to their low 8 bits.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < bpp; ++c)
        Row(image, y)[x * bpp + c] = static_cast<std::uint8_t>(byte(x, y, c));
    }
  }
  return image;
}

// The standard fixes the sequence std::mt19937 yields for a seed, so the same arguments give the
// same image on every platform and a failure can be repeated.
Image Noise(std::int32_t format, int width, int height, unsigned seed)
{
  std::mt19937 random(seed);
  return Painted(format, width, height, [&random](int, int, int) { return static_cast<int>(random() & 0xFF); });
}

// Copies the pixel out, so the result stays valid when the image changes. Coordinates are not
// checked against the image size.
Bytes Pixel(Image& image, int x, int y)
{
  const int bpp = BytesPerPixel(image);
  const std::uint8_t* p = Row(image, y) + x * bpp;
  return Bytes(p, p + bpp);
}

// Joins the rows using only the bytes that hold pixels, so whatever follows a row in memory cannot
// upset a comparison. The result carries no dimensions: a 2x8 and a 4x4 image could compare equal,
// so sizes must be known from elsewhere.
Bytes AllBytes(Image& image)
{
  Bytes bytes;
  const int rowBytes = BytesPerPixel(image) * image.GetWidth();
  for (int y = 0; y < image.GetHeight(); ++y)
    bytes.insert(bytes.end(), Row(image, y), Row(image, y) + rowBytes);
  return bytes;
}

Bytes Repeat(const Bytes& pixel, int count)
{
  Bytes bytes;
  for (int i = 0; i < count; ++i)
    bytes.insert(bytes.end(), pixel.begin(), pixel.end());
  return bytes;
}

// Right and bottom are exclusive, so they equal the width and height and a 1x1 image gives {0, 0,
// 1, 1}.
RECT Whole(const Image& image)
{
  return RECT{0, 0, image.GetWidth(), image.GetHeight()};
}

// Source rectangles use doubles because a resize may start between two pixels, as the 2.5 left
// edge in a later test does.
DRect WholeD(const Image& image)
{
  return DRect{0, 0, static_cast<double>(image.GetWidth()), static_cast<double>(image.GetHeight())};
}

using Kernel = int (*)(Image&, Image&, const RECT&, const DRect&, ProgressContext*);

// Fixes the extra sixth argument at 4 so that ResizeSampledAverage fits the common kernel
// signature. Tests recognise the sampled kernel by comparing with the address of this wrapper, so
// the table must hold the wrapper itself.
int SampledWithFour(Image& d, Image& s, const RECT& r, const DRect& sr, ProgressContext* p)
{
  return ResizeSampledAverage(d, s, r, sr, p, 4);
}

// The name serves only failure messages; tests tell kernels apart by the function pointer. A
// kernel added here is picked up by every loop over the table, including the cancellation and
// memory tests.
const struct {
  const char* name;
  Kernel run;
} kKernels[] = {{"nearest", &ResizeNearest},
                {"bilinear", &ResizeBilinear},
                {"bicubic", &ResizeBicubic},
                {"area", &ResizeAreaAverage},
                {"sampled", &SampledWithFour}};

// Maps the whole source onto the whole destination without progress reporting. The code passes
// straight through: 0 for success, 101 for a refused request, 102 for a lack of memory.
// Cancelling, which gives 100, needs a progress context and so a direct call to the kernel.
int RunKernel(Kernel kernel, Image& destination, Image& source)
{
  return kernel(destination, source, Whole(destination), WholeD(source), nullptr);
}

// ---------------------------------------------------------------------------
// Area weights and the choice of kernel

std::vector<int> Entry(const AreaWeights& table, int stride, int u)
{
  // Entry u occupies stride integers from u * stride: the first source index, the number of source
  // pixels used, then their weights, with zeros filling the unused slots.
  return std::vector<int>(table.get() + u * stride, table.get() + (u + 1) * stride);
}

TEST_F(ResizeTest, AreaWeightsOfTheDocumentedCells)
{
  int stride = 0;
  // Each cell spans 10/3 source pixels, so a whole pixel weighs 256 / 3.333 = 76.8. The expected
  // weights are differences of the truncated running sum: 76.8, 153.6, 230.4 and 256 give 76, 77,
  // 77 and 26. That way each entry adds up to exactly 256, which rounding every weight alone would
  // not ensure.
  const AreaWeights thirds = BuildAreaWeights(&stride, 3, 0.0, 10.0, 0.0, 256);
  ASSERT_TRUE(thirds);
  ASSERT_EQ(stride, 7);
  EXPECT_EQ(Entry(thirds, stride, 0), (std::vector<int>{0, 4, 76, 77, 77, 26, 0}));
  EXPECT_EQ(Entry(thirds, stride, 1), (std::vector<int>{3, 4, 51, 77, 76, 52, 0}));
  EXPECT_EQ(Entry(thirds, stride, 2), (std::vector<int>{6, 4, 25, 77, 77, 77, 0}));

  // Cells are 0.75 wide and start at 0.5. The first covers 0.5 to 1.25, so pixel 0 has 0.5 / 0.75
  // of 1024, truncated to 682, and pixel 1 takes the remaining 342. The second covers 1.25 to 2.0
  // and stays inside pixel 1, hence one weight of 1024.
  const AreaWeights quarters = BuildAreaWeights(&stride, 4, 0.5, 3.5, 0.0, 1024);
  ASSERT_TRUE(quarters);
  ASSERT_EQ(stride, 4);
  EXPECT_EQ(Entry(quarters, stride, 0), (std::vector<int>{0, 2, 682, 342}));
  EXPECT_EQ(Entry(quarters, stride, 1), (std::vector<int>{1, 1, 1024, 0}));
  EXPECT_EQ(Entry(quarters, stride, 2), (std::vector<int>{2, 1, 1024, 0}));
  EXPECT_EQ(Entry(quarters, stride, 3), (std::vector<int>{2, 2, 341, 683}));

  // Indices count from the origin.
  const AreaWeights shifted = BuildAreaWeights(&stride, 3, 5.0, 15.0, 5.0, 256);
  ASSERT_TRUE(shifted);
  // The last cell starts at 11.67, in source pixel 11, and 11 - 5 gives index 6, the same entry as
  // for the unshifted range.
  EXPECT_EQ(Entry(shifted, stride, 2), (std::vector<int>{6, 4, 25, 77, 77, 77, 0}));

  EXPECT_FALSE(BuildAreaWeights(&stride, 0, 0.0, 10.0, 0.0, 256));
  EXPECT_FALSE(BuildAreaWeights(&stride, 3, 10.0, 0.0, 0.0, 256));
  // The arguments are the valid ones from the first table, so an empty result can only come from
  // the failed allocation. The reset keeps the hook from reaching later code.
  testing_hooks::FailNextAllocation();
  EXPECT_FALSE(BuildAreaWeights(&stride, 3, 0.0, 10.0, 0.0, 256));
  testing_hooks::ResetAllocationFailure();
}

TEST_F(ResizeTest, KernelChoiceByModeAndScale)
{
  // Every case resizes from 200x100. An automatic mode turns to area averaging as soon as one side
  // shrinks, even if the other grows, as in 400x50. Sampling needs a nonzero sample count and a
  // scale of at least 2 on both axes: 100 columns give exactly 2, while 101 give 1.98 and fall
  // back to full averaging. Indexed images take nearest neighbour for the known modes, but an
  // unknown mode still yields None.
  const DRect wide{0, 0, 200, 100};
  const struct {
    int mode;
    int width, height;
    bool indexed;
    int samples;
    ResizeKernel kernel;
  } cases[] = {
      {kResizeAutoBilinear, 100, 100, false, 0, ResizeKernel::AreaAverage}, // narrower only
      {kResizeAutoBilinear, 200, 200, false, 0, ResizeKernel::Bilinear},
      {kResizeAutoBilinear, 200, 100, false, 0, ResizeKernel::Bilinear}, // same size: not shrinking
      {kResizeAutoNearest, 400, 50, false, 0, ResizeKernel::AreaAverage},
      {kResizeAutoNearest, 400, 200, false, 0, ResizeKernel::Nearest},
      {kResizeAutoBicubic, 300, 150, false, 0, ResizeKernel::Bicubic},
      {kResizeAutoBicubic, 30, 15, false, 0, ResizeKernel::AreaAverage},
      {kResizeAutoBicubic, 30, 15, true, 0, ResizeKernel::Nearest},
      {kResizeBicubic, 10, 10, true, 0, ResizeKernel::Nearest},
      {kResizeAreaAverage, 100, 50, false, 4, ResizeKernel::SampledAverage},
      {kResizeAreaAverage, 101, 50, false, 4, ResizeKernel::AreaAverage}, // x scale below 2
      {kResizeAreaAverage, 100, 50, false, 0, ResizeKernel::AreaAverage},
      {kResizeAutoBilinear, 50, 20, false, 9, ResizeKernel::SampledAverage},
      {kResizeAreaAverage, 400, 400, false, 0, ResizeKernel::AreaAverage}, // named: also enlarges
      {5, 10, 10, false, 0, ResizeKernel::None},
      {5, 10, 10, true, 0, ResizeKernel::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseResizeKernel(c.mode, c.width, c.height, wide, c.indexed, c.samples), c.kernel)
        << "mode " << c.mode << " into " << c.width << "x" << c.height;
  }
}

TEST_F(ResizeTest, TheOperationRunsTheKernelItChooses)
{
  Image source = Noise(PF::Bgr24, 20, 10, 1);
  const struct {
    int mode;
    int width, height;
    Kernel expected;
  } cases[] = {{kResizeAutoBilinear, 10, 10, &ResizeAreaAverage},
               {kResizeAutoBilinear, 40, 20, &ResizeBilinear},
               {kResizeAutoBicubic, 33, 17, &ResizeBicubic},
               {kResizeAutoNearest, 41, 21, &ResizeNearest},
               {kResizeAutoNearest, 7, 9, &ResizeAreaAverage}};
  for (const auto& c : cases) {
    Image viaOperation = Make(PF::Bgr24, c.width, c.height);
    // Null rectangles stand for the whole image, which is why the result can be compared with
    // RunKernel, where both rectangles are spelled out.
    ResizeOperation operation(c.mode, nullptr, nullptr, 0);
    EXPECT_EQ(operation.GetId(), kResizeOperationId);
    EXPECT_EQ(operation.RequiredImages(), 1);
    ASSERT_EQ(operation.Run(viaOperation, source).GetCode(), 0u);
    // A fresh image of the same size receives the direct result, so the two outputs share nothing
    // but the source. Equal bytes then show that the operation chose this kernel and passed it the
    // same rectangles.
    Image direct = Make(PF::Bgr24, c.width, c.height);
    ASSERT_EQ(RunKernel(c.expected, direct, source), 0);
    EXPECT_EQ(AllBytes(viaOperation), AllBytes(direct)) << "mode " << c.mode;
  }

  // An indexed destination takes nearest neighbour whatever the mode.
  std::vector<RGBQUAD> grey(256);
  for (int i = 0; i < 256; ++i)
    grey[static_cast<std::size_t>(i)] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  Image indexed = Make(PF::Indexed8, 5, 5, grey);
  // 40 * x + y gives 25 different indices from 0 to 164, so a pixel taken from the wrong column or
  // row shows up. Blending indices would also show, since it produces values absent from the
  // source.
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x)
      Row(indexed, y)[x] = static_cast<std::uint8_t>(40 * x + y);
  }
  Image viaOperation = Make(PF::Indexed8, 9, 7, grey);
  ResizeOperation bicubic(kResizeAutoBicubic, nullptr, nullptr, 0);
  ASSERT_EQ(bicubic.Run(viaOperation, indexed).GetCode(), 0u);
  Image direct = Make(PF::Indexed8, 9, 7, grey);
  ASSERT_EQ(RunKernel(&ResizeNearest, direct, indexed), 0);
  EXPECT_EQ(AllBytes(viaOperation), AllBytes(direct));

  // A mode outside the table does nothing and succeeds.
  Image untouched = Uniform(PF::Bgr24, 6, 6, {1, 2, 3});
  ResizeOperation unknown(5, nullptr, nullptr, 0);
  ASSERT_EQ(unknown.Run(untouched, source).GetCode(), 0u);
  EXPECT_EQ(AllBytes(untouched), Repeat({1, 2, 3}, 36));

  // An empty destination is made like the source, so the same size copies.
  Image made;
  ResizeOperation automatic(kResizeAutoBilinear, nullptr, nullptr, 0);
  ASSERT_EQ(automatic.Run(made, source).GetCode(), 0u);
  EXPECT_EQ(made.GetWidth(), 20);
  EXPECT_EQ(AllBytes(made), AllBytes(source));
}

TEST_F(ResizeTest, DestinationAndSourceRectangles)
{
  Image source = Noise(PF::Grey8, 12, 10, 2);
  Image destination = Uniform(PF::Grey8, 8, 8, {7});
  // The destination part is 4x2 and the source piece 8x4, so both axes shrink by 2 and the
  // automatic bilinear mode must use area averaging. The choice rests on the rectangles, not on
  // the full sizes of 8x8 and 12x10.
  const RECT part{2, 3, 6, 5};
  const DRect piece{4, 2, 12, 6};
  ResizeOperation operation(kResizeAutoBilinear, &part, &piece, 0);
  ASSERT_EQ(operation.Run(destination, source).GetCode(), 0u);
  Image expected = Make(PF::Grey8, 4, 2);
  ASSERT_EQ(ResizeAreaAverage(expected, source, Whole(expected), piece, nullptr), 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The part is half open: columns 2 to 5 and rows 3 to 4 are written. Subtracting its corner
      // gives the matching pixel in the 4x2 reference, and everything outside must keep the fill
      // value 7.
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
      EXPECT_EQ(Pixel(destination, x, y), inside ? Pixel(expected, x - 2, y - 3) : Bytes({7})) << x << "," << y;
    }
  }
}

// ---------------------------------------------------------------------------
// Results every kernel owes

// What a pixel becomes after premultiplying and undoing it, as the kernels
// that interpolate premultiplied colour write a flat area back.
Bytes RoundTrip(std::int32_t format, Bytes pixel)
{
  // Colour 200 at alpha 128 becomes about 100 when premultiplied, and 8-bit rounding need not
  // bring back 200. Formats without straight alpha are returned unchanged, including the one that
  // is already premultiplied.
  if (format == PF::Bgra32) {
    PremultiplyBgraPixels(pixel.data(), 1);
    UnpremultiplyBgraPixels(pixel.data(), 1);
  } else if (format == PF::GreyAlpha16) {
    PremultiplyGreyAlphaPixels(pixel.data(), 1);
    UnpremultiplyGreyAlphaPixels(pixel.data(), 1);
  }
  return pixel;
}

TEST_F(ResizeTest, AUniformImageStaysUniformUnderEveryKernelAndFormat)
{
  const struct {
    std::int32_t format;
    Bytes pixel;
  } formats[] = {{PF::Grey8, {137}},
                 {PF::GreyAlpha16, {200, 128}},
                 {PF::GreyAlpha16, {90, 255}},
                 {PF::Bgr24, {10, 137, 250}},
                 {PF::Bgra32, {200, 100, 50, 128}},
                 {PF::Bgra32, {200, 100, 50, 255}},
                 {PF::PremultipliedBgra32, {100, 50, 25, 128}}};
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {{7, 5, 17, 13}, {7, 5, 3, 2}, {20, 12, 4, 3}, {7, 5, 1, 1}, {1, 1, 4, 3}, {1, 6, 3, 2}, {9, 1, 2, 5}};
  for (const auto& f : formats) {
    for (const auto& s : sizes) {
      Image source = Uniform(f.format, s.sw, s.sh, f.pixel);
      for (const auto& k : kKernels) {
        const bool sampled = k.run == &SampledWithFour;
        // The sampled kernel would answer 101 here instead of resizing. Of the sizes above, 20x12
        // to 4x3 qualifies with scales 5 and 4, while 1x6 to 3x2 does not, since 1 is less than 2
        // * 3.
        if (sampled && (s.sw < 2 * s.dw || s.sh < 2 * s.dh))
          continue;
        Image destination = Make(f.format, s.dw, s.dh);
        ASSERT_EQ(RunKernel(k.run, destination, source), 0) << k.name;
        // Nearest neighbour copies pixels without arithmetic, so it must return the exact input.
        // The other kernels may differ from it by the rounding of the alpha round trip, and by
        // nothing else.
        const Bytes want = k.run == &ResizeNearest ? f.pixel : RoundTrip(f.format, f.pixel);
        for (int y = 0; y < s.dh; ++y) {
          for (int x = 0; x < s.dw; ++x)
            ASSERT_EQ(Pixel(destination, x, y), want) << k.name << " format " << f.format << " " << s.sw << "x" << s.sh
                                                      << " to " << s.dw << "x" << s.dh << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(ResizeTest, AUniformIndexedImageStaysUniform)
{
  // Indexed destinations always take nearest neighbour; packed rows are
  // checked bit by bit up to the width.
  std::vector<RGBQUAD> palette(256);
  for (int i = 0; i < 256; ++i)
    palette[static_cast<std::size_t>(i)] = RGBQUAD{static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i), 0};
  const struct {
    std::int32_t format;
    int bits;
    Bytes storedByte; // a storage byte (or pixel) that repeats one index
    int index;
  } formats[] = {{PF::Indexed1, 1, {0xFF}, 1},
                 {PF::Indexed4, 4, {0x55}, 5},
                 {PF::Indexed8, 8, {77}, 77},
                 {PF::IndexedAlpha16, 16, {77, 200}, 77}};
  for (const auto& f : formats) {
    // The palette has 2, 16 or 256 entries. The cap at 8 bits matters for the 16-bit format, whose
    // second byte is alpha and not part of the index.
    const int count = 1 << std::min(f.bits, 8);
    const std::vector<RGBQUAD> entries(palette.begin(), palette.begin() + count);
    for (const auto& size : {std::pair{3, 2}, std::pair{23, 13}, std::pair{1, 1}}) {
      Image source = Make(f.format, 9, 7, entries);
      // Rounded up to whole bytes: nine pixels take 2 bytes at 1 bit and 5 bytes at 4 bits. At 16
      // bits the row is 18 bytes, a multiple of the 2-byte pattern, so the copy below ends exactly
      // at the row's end.
      const int rowBytes = (9 * f.bits + 7) / 8;
      for (int y = 0; y < 7; ++y) {
        for (int b = 0; b < rowBytes; b += static_cast<int>(f.storedByte.size()))
          std::memcpy(Row(source, y) + b, f.storedByte.data(), f.storedByte.size());
      }
      Image destination = Make(f.format, size.first, size.second, entries);
      ResizeOperation resize(kResizeAutoBilinear, nullptr, nullptr, 0);
      ASSERT_EQ(resize.Run(destination, source).GetCode(), 0u);
      for (int y = 0; y < size.second; ++y) {
        const std::uint8_t* row = Row(destination, y);
        for (int x = 0; x < size.first; ++x) {
          int index = 0;
          // Packed pixels start at the high end of a byte. At 1 bit, x = 9 is bit 6 of byte 1; at
          // 4 bits, even columns are the high half and odd ones the low half. Reading by column
          // leaves out the unused bits after the width.
          if (f.bits == 1)
            index = (row[x / 8] >> (7 - x % 8)) & 1;
          else if (f.bits == 4)
            index = x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
          else
            index = row[x * f.bits / 8];
          ASSERT_EQ(index, f.index) << "format " << f.format << " at " << x << "," << y;
          // The alpha byte must travel with its index.
          if (f.bits == 16) {
            ASSERT_EQ(row[x * 2 + 1], 200);
          }
        }
      }
    }
  }
}

TEST_F(ResizeTest, Bgra32IsResizedPremultipliedWithoutDarkFringes)
{
  // Transparent on the left, opaque on the right: every pixel that comes out
  // with any alpha has the opaque side's colour, however much of the
  // transparent side went into it. Transparent black beside opaque white
  // would give a dark fringe in straight colour; transparent white beside
  // opaque black a bright one.
  const struct {
    int transparent, opaque;
  } sides[] = {{0, 255}, {255, 0}};
  // The sizes make some destination pixel straddle the edge at x = 4. Averaging 8 columns into 3
  // gives cells 2.67 wide, and the middle one covers 2.67 to 5.33. Into 13 columns, cell 6 covers
  // 3.69 to 4.31, which tests the same edge while x is enlarged.
  const struct {
    const char* name;
    Kernel run;
    int width, height;
  } cases[] = {{"bilinear", &ResizeBilinear, 21, 5},
               {"bicubic", &ResizeBicubic, 21, 5},
               {"area", &ResizeAreaAverage, 3, 3},
               {"area", &ResizeAreaAverage, 13, 3},
               {"sampled", &SampledWithFour, 3, 2}};
  for (const auto& side : sides) {
    Image source = Painted(PF::Bgra32, 8, 8, [&side](int x, int, int c) {
      if (c == 3)
        return x < 4 ? 0 : 255;
      return x < 4 ? side.transparent : side.opaque;
    });
    const auto colour = static_cast<std::uint8_t>(side.opaque);
    for (const auto& c : cases) {
      Image destination = Make(PF::Bgra32, c.width, c.height);
      ASSERT_EQ(RunKernel(c.run, destination, source), 0) << c.name;
      int partial = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const Bytes p = Pixel(destination, x, y);
          // With alpha 0 no colour is visible, so the stored colour bytes are left unchecked.
          if (p[3] == 0)
            continue;
          partial += p[3] < 255;
          EXPECT_EQ(p, Bytes({colour, colour, colour, p[3]})) << c.name << " at " << x << "," << y;
        }
      }
      // Only the sampled kernel is excused from producing a partly transparent pixel; its colours
      // are still checked above.
      if (c.run != &SampledWithFour) {
        EXPECT_GT(partial, 0) << c.name << ": the edge must be blended for the test to mean anything";
      }
    }
  }
}

TEST_F(ResizeTest, OnePixelSourcesAndTargets)
{
  // A source one pixel wide: the bilinear right-edge column (width - 2)
  // would be -1; the column is read twice instead.
  Image column = Painted(PF::Grey8, 1, 4, [](int, int y, int) { return 60 * y; });
  Image wide = Make(PF::Grey8, 3, 7);
  ASSERT_EQ(RunKernel(&ResizeBilinear, wide, column), 0);
  for (int y = 0; y < 7; ++y) {
    // Both outer columns can come only from the single source column, so they must agree, and
    // values down the middle column may not fall because the source rises from 0 to 180.
    EXPECT_EQ(Pixel(wide, 0, y), Pixel(wide, 2, y)) << y;
    if (y > 0) {
      EXPECT_GE(Pixel(wide, 1, y)[0], Pixel(wide, 1, y - 1)[0]) << y;
    }
  }
  EXPECT_EQ(Pixel(wide, 0, 0)[0], 0);
  // The last row returns the last source value exactly. Blending 120 and 180 with weights 8 and
  // 248, as the last column does in BilinearEdges, would give 178, so the two axes end
  // differently.
  EXPECT_EQ(Pixel(wide, 0, 6)[0], 180);

  // Every kernel into and out of single pixels and single rows.
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {{1, 1, 5, 4}, {9, 7, 1, 1}, {1, 9, 1, 3}, {9, 1, 3, 1}, {1, 5, 4, 1}, {6, 1, 1, 6}};
  for (const auto& s : sizes) {
    Image source = Noise(PF::Bgr24, s.sw, s.sh, 3);
    for (const auto& k : kKernels) {
      Image destination = Make(PF::Bgr24, s.dw, s.dh);
      const int code = RunKernel(k.run, destination, source);
      const bool sampled = k.run == &SampledWithFour;
      // Of these sizes only 9x7 to 1x1 shrinks both axes by at least 2, so the sampled kernel
      // succeeds once and refuses the rest. The other kernels must accept every size.
      EXPECT_EQ(code, sampled && (s.sw < 2 * s.dw || s.sh < 2 * s.dh) ? 101 : 0)
          << k.name << " " << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh;
    }
  }
  // A 1-pixel source fills the destination with itself.
  Image dot = Uniform(PF::Bgr24, 1, 1, {9, 99, 199});
  for (const auto& k : kKernels) {
    if (k.run == &SampledWithFour)
      continue;
    Image destination = Make(PF::Bgr24, 5, 4);
    ASSERT_EQ(RunKernel(k.run, destination, dot), 0);
    EXPECT_EQ(AllBytes(destination), Repeat({9, 99, 199}, 20)) << k.name;
  }
}

TEST_F(ResizeTest, BilinearEdges)
{
  // The last destination column lands on the last source column and is
  // interpolated between the last two at phase 31: weights 8 and 248.
  Image ramp = Painted(PF::Grey8, 4, 1, [](int x, int, int) { return x == 3 ? 255 : 0; });
  Image wider = Make(PF::Grey8, 7, 1);
  ASSERT_EQ(RunKernel(&ResizeBilinear, wider, ramp), 0);
  EXPECT_EQ(Pixel(wider, 0, 0)[0], 0);
  // The source is 0 up to its last column of 255, so only the weight 248 contributes: 63240 plus
  // 128 for rounding, shifted right by 8, gives 247 and not 255.
  EXPECT_EQ(Pixel(wider, 6, 0)[0], (248 * 255 + 128) >> 8);

  // A destination one pixel wide steps the whole width and reads column
  // trunc(source left) only.
  Image source = Painted(PF::Grey8, 8, 3, [](int x, int y, int) { return 10 * x + y; });
  Image narrow = Make(PF::Grey8, 1, 3);
  // The source rectangle starts at column 2, where the formula gives 20 + y. Any share of column 3
  // would raise the result.
  ASSERT_EQ(ResizeBilinear(narrow, source, Whole(narrow), DRect{2, 0, 6, 3}, nullptr), 0);
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(Pixel(narrow, 0, y)[0], 20 + y) << y;
}

TEST_F(ResizeTest, NearestRepeatsRowsAndConvertsFormats)
{
  Image source = Painted(PF::Grey8, 3, 2, [](int x, int y, int) { return 10 * y + x + 1; });
  Image doubled = Make(PF::Grey8, 6, 4);
  ASSERT_EQ(RunKernel(&ResizeNearest, doubled, source), 0);
  EXPECT_EQ(AllBytes(doubled),
            Bytes({1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 11, 11, 12, 12, 13, 13, 11, 11, 12, 12, 13, 13}));

  // Bits of a 1-bit image, each doubled.
  const std::vector<RGBQUAD> two{RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  Image bits = Make(PF::Indexed1, 8, 1, two);
  Row(bits, 0)[0] = 0xA3; // 1010 0011
  Image wideBits = Make(PF::Indexed1, 16, 1, two);
  // 1010 0011 with every bit doubled is 1100 1100 0000 1111, or CC 0F. The output crosses a byte
  // boundary, so this also checks the packing of the second byte.
  ASSERT_EQ(RunKernel(&ResizeNearest, wideBits, bits), 0);
  EXPECT_EQ(Bytes(Row(wideBits, 0), Row(wideBits, 0) + 2), Bytes({0xCC, 0x0F}));

  // Between formats the gathered row is converted.
  Image colour = Uniform(PF::Bgr24, 2, 2, {0, 0, 255});
  Image grey = Make(PF::Grey8, 3, 3);
  ASSERT_EQ(RunKernel(&ResizeNearest, grey, colour), 0);
  Image reference = Make(PF::Grey8, 2, 2);
  // The expected grey comes from CopyImageRect, so the test ties the kernel to the library's own
  // conversion without fixing a grey value here.
  ASSERT_TRUE(CopyImageRect(reference, nullptr, colour, nullptr));
  EXPECT_EQ(AllBytes(grey), Bytes(9, Pixel(reference, 0, 0)[0]));
  // Into an indexed destination only from the same format.
  Image palette = Make(PF::Indexed8, 3, 3, two);
  EXPECT_EQ(RunKernel(&ResizeNearest, palette, colour), 101);
}

TEST_F(ResizeTest, TheRoundedSourceSizeCopiesPixelsUnchanged)
{
  Image source = Noise(PF::Bgra32, 8, 6, 4);
  // Piece and place are both 4x3, so each kernel has to copy. The noise holds arbitrary alpha
  // values, and a premultiply round trip would change many colours; exact equality shows that the
  // copy avoids it.
  const DRect piece{2, 1, 6, 4};
  for (const auto& k : kKernels) {
    if (k.run == &SampledWithFour)
      continue;
    Image destination = Uniform(PF::Bgra32, 6, 5, {1, 1, 1, 1});
    const RECT place{1, 1, 5, 4};
    ASSERT_EQ(k.run(destination, source, place, piece, nullptr), 0) << k.name;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(destination, 1 + x, 1 + y), Pixel(source, 2 + x, 1 + y)) << k.name << " " << x << "," << y;
    }
    EXPECT_EQ(Pixel(destination, 0, 0), Bytes({1, 1, 1, 1})) << k.name;
  }
  // Area averaging copies only when the source rectangle starts on a pixel.
  Image shifted = Make(PF::Bgra32, 4, 3);
  // The size is still 4x3, but a left edge at 2.5 makes each destination column cover halves of
  // two source columns. The result is a blend and must differ from the plain copy starting at
  // column 2.
  ASSERT_EQ(ResizeAreaAverage(shifted, source, Whole(shifted), DRect{2.5, 1, 6.5, 4}, nullptr), 0);
  Image copied = Make(PF::Bgra32, 4, 3);
  const RECT from{2, 1, 6, 4};
  ASSERT_TRUE(CopyImageRect(copied, nullptr, source, &from));
  EXPECT_NE(AllBytes(shifted), AllBytes(copied));
}

TEST_F(ResizeTest, RectanglesOutsideTheImagesAreRefused)
{
  Image source = Noise(PF::Bgr24, 6, 6, 5);
  // In order: a negative left edge, a right edge half a pixel too far, zero width, reversed edges,
  // and a bottom edge below the image.
  const DRect outside[] = {{-1, 0, 5, 5}, {0, 0, 6.5, 6}, {2, 2, 2, 5}, {4, 4, 2, 2}, {0, 3, 6, 7}};
  for (const auto& k : kKernels) {
    for (const DRect& r : outside) {
      Image destination = Make(PF::Bgr24, 2, 2);
      EXPECT_EQ(k.run(destination, source, Whole(destination), r, nullptr), 101)
          << k.name << " source " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    Image small = Make(PF::Bgr24, 2, 2);
    EXPECT_EQ(k.run(small, source, RECT{0, 0, 3, 2}, WholeD(source), nullptr), 101) << k.name;
    EXPECT_EQ(k.run(small, source, RECT{1, 1, 1, 2}, WholeD(source), nullptr), 101) << k.name;
  }
  // Interpolating kernels need equal formats without a palette.
  Image grey = Make(PF::Grey8, 3, 3);
  for (Kernel k : {&ResizeBilinear, &ResizeBicubic, &ResizeAreaAverage, &SampledWithFour})
    EXPECT_EQ(k(grey, source, Whole(grey), WholeD(source), nullptr), 101);
}

TEST_F(ResizeTest, AreaAveragingRefusesScalesNoPrecisionCanHold)
{
  // 10000 source columns into one, and 1 row into 100: the weight bits for x
  // run out before the sums fit.
  Image source = Noise(PF::Grey8, 10000, 1, 6);
  Image destination = Make(PF::Grey8, 1, 100);
  EXPECT_EQ(RunKernel(&ResizeAreaAverage, destination, source), 101);
}

// ---------------------------------------------------------------------------
// Processor variants, progress and memory

TEST_F(ResizeTest, SimdKernelsGiveThePlainBytes)
{
  const std::int32_t formats[] = {PF::Grey8, PF::GreyAlpha16, PF::Bgr24, PF::Bgra32};
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {{37, 23, 101, 57}, {101, 57, 37, 23}, {64, 48, 3, 2}, {300, 7, 41, 3}, {5, 5, 4, 4}};
  unsigned seed = 10;
  for (std::int32_t format : formats) {
    for (const auto& s : sizes) {
      Image source = Noise(format, s.sw, s.sh, seed++);
      for (Kernel k : {&ResizeBicubic, &ResizeAreaAverage}) {
        Image plain = Make(format, s.dw, s.dh);
        Image simd = Make(format, s.dw, s.dh);
        {
          // The inner blocks end each mode before the next begins, so the plain and the probed run
          // cannot influence each other. Both start from the same source and must agree in every
          // byte, not merely within a tolerance.
          ScopedProcessorVariantMode mode(kProcessorVariantNever);
          ASSERT_EQ(RunKernel(k, plain, source), 0);
        }
        {
          ScopedProcessorVariantMode mode(kProcessorVariantProbe);
          ASSERT_EQ(RunKernel(k, simd, source), 0);
        }
        EXPECT_EQ(AllBytes(plain), AllBytes(simd))
            << "format " << format << " " << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh;
      }
    }
  }
  // Saturated extremes: black and white stripes overshoot under bicubic.
  Image stripes = Painted(PF::Bgr24, 9, 9, [](int x, int, int) { return x % 2 ? 255 : 0; });
  Image plain = Make(PF::Bgr24, 31, 5);
  Image simd = Make(PF::Bgr24, 31, 5);
  {
    ScopedProcessorVariantMode mode(kProcessorVariantNever);
    ASSERT_EQ(RunKernel(&ResizeBicubic, plain, stripes), 0);
  }
  ASSERT_EQ(RunKernel(&ResizeBicubic, simd, stripes), 0);
  EXPECT_EQ(AllBytes(plain), AllBytes(simd));
}

TEST_F(ResizeTest, CancellingKeepsTheRowsWrittenSoFar)
{
  Image source = Noise(PF::Bgr24, 40, 40, 7);
  for (const auto& k : kKernels) {
    Image reference = Make(PF::Bgr24, 8, 6);
    ASSERT_EQ(RunKernel(k.run, reference, source), 0) << k.name;

    Image destination = Uniform(PF::Bgr24, 8, 6, {5, 5, 5});
    // Context and probe are created anew for each kernel, so a cancelled state does not carry over
    // to the next one.
    ProgressContext root;
    ProgressProbe probe;
    probe.cancelAt = 2;
    probe.Attach(root);
    EXPECT_EQ(k.run(destination, source, Whole(destination), WholeD(source), &root), 100) << k.name;
    for (int y = 0; y < 6; ++y) {
      // Cancelling at 2 leaves exactly rows 0 and 1 finished and identical to an uncancelled run.
      // Rows from 2 on keep the fill value 5, so no kernel may write ahead of its reported
      // progress.
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(Pixel(destination, x, y), y < 2 ? Pixel(reference, x, y) : Bytes({5, 5, 5})) << k.name << " " << y;
    }
  }
}

TEST_F(ResizeTest, MemoryShortageGives102)
{
  Image source = Noise(PF::Bgra32, 30, 30, 8);
  for (const auto& k : kKernels) {
    if (k.run == &ResizeNearest)
      continue;
    for (int after = 0; after < 6; ++after) {
      Image destination = Make(PF::Bgra32, 7, 5);
      // Armed after the destination exists and disarmed before the check, so the failure falls
      // within the kernel's own work. Each pass lets one more allocation through first.
      testing_hooks::FailAllocationAfter(after);
      const int code = RunKernel(k.run, destination, source);
      // The reset also tells whether the failure was reached. A kernel that makes fewer
      // allocations than the count must finish with 0, so the loop needs no knowledge of how many
      // each one makes.
      const bool fired = testing_hooks::ResetAllocationFailure();
      EXPECT_EQ(code, fired ? 102 : 0) << k.name << " failing allocation " << after;
    }
  }
  Image destination = Make(PF::Bgr24, 70, 50);
  Image colour = Noise(PF::Bgr24, 30, 30, 9);
  // Here 102 is demanded without asking whether the hook fired, so the nearest kernel has to
  // allocate at least once for this size and format.
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(RunKernel(&ResizeNearest, destination, colour), 102);
  testing_hooks::ResetAllocationFailure();
}

} // namespace
