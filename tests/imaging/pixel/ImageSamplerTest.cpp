/*
 * Compares the bytes an ImageSampler returns with values worked out by hand. Coordinates are fixed
 * point with 256 units to a pixel, so 256 is the start of column or row 1. A test builds a Pixels,
 * hands its descriptor to a sampler with an interpolation, edge mode, background and inversion
 * flag, then asks for single points or for a span, optionally through a matrix. The descriptor
 * only points at the pixels, so the Pixels object must outlive the sampling.
 */
#include "imaging/pixel/ImageSampler.h"

#include "imaging/core/ErrorResult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/LibraryTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using PF = PixelFormat;

class ImageSamplerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// Pixels held in a vector, rows top-down and padded to 4 bytes.
struct Pixels {
  Pixels(std::int32_t format, int width, int height) : format(format), width(width), height(height)
  {
    // Rounds the row up to whole 32-bit words. Ten Bgr24 pixels are 240 bits, so (240 + 31) / 32 *
    // 4 gives 32 bytes, of which 30 hold pixels.
    stride = (width * PixelFormat::GetBitsPerPixel(format) + 31) / 32 * 4;
    bytes.assign(static_cast<std::size_t>(stride) * height, 0);
  }
  std::uint8_t* At(int x, int y) { return bytes.data() + y * stride + x * PixelFormat::GetBitsPerPixel(format) / 8; }
  PixelDescriptor Describe() const { return PixelDescriptor{format, width, height, bytes.data(), stride}; }

  std::int32_t format;
  int width;
  int height;
  int stride;
  std::vector<std::uint8_t> bytes;
};

// Used as a map from output to image positions: with (3, 1), output pixel 0 of row 0 reads column
// 3 of row 1.
Matrix3 Translation(double dx, double dy)
{
  Matrix3 m;
  MatrixSetIdentity(&m);
  MatrixTranslate(&m, dx, dy);
  return m;
}

TEST_F(ImageSamplerTest, EdgeModesBringPointsBackByTheirRule)
{
  Pixels image(PF::Grey8, 4, 4); // 1024 units a side, d = 1023 for mirror
  struct Case {
    int mode;
    std::int32_t in;
    std::int32_t out;
  };
  // Wrap works modulo 1024: -2049 + 3 * 1024 = 1023. Clamp stops at the last unit, 1023, not at
  // the start of the last pixel. Mirror has a period of 2 * 1023 = 2046: 1100 becomes 2046 - 1100
  // = 946, and 3000 becomes 3000 - 2046 = 954. INT32_MIN leaves -2 modulo 2046, which mirrors to
  // 2. The constant mode leaves points where they are.
  const Case cases[] = {
      {kEdgeWrap, -256, 768},  {kEdgeWrap, -1024, 0},   {kEdgeWrap, 1024, 0},       {kEdgeWrap, -2049, 1023},
      {kEdgeClamp, -5, 0},     {kEdgeClamp, 5000, 1023}, {kEdgeClamp, 300, 300},    {kEdgeMirror, 1100, 946},
      {kEdgeMirror, -10, 10},  {kEdgeMirror, 3000, 954}, {kEdgeConstant, 5000, 5000}, {kEdgeConstant, -7, -7},
      {kEdgeMirror, INT32_MIN, 2}, {kEdgeWrap, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    ImageSampler sampler(image.Describe(), 0, c.mode, 0, false);
    SamplePoint p{c.in, c.in};
    sampler.ApplyEdgeMode(&p, 1);
    EXPECT_EQ(p.x, c.out) << "mode " << c.mode << " in " << c.in;
    EXPECT_EQ(p.y, c.out) << "mode " << c.mode << " in " << c.in;
  }
}

TEST_F(ImageSamplerTest, PointsOutsideTheImageReadByEdgeModeOrBackground)
{
  Pixels image(PF::Grey8, 4, 1);
  const std::uint8_t values[] = {10, 20, 30, 40};
  for (int x = 0; x < 4; ++x)
    *image.At(x, 0) = values[x];
  // One column to the left, one to the right, one far below.
  const SamplePoint points[] = {{-256, 0}, {4 * 256, 0}, {512, 9 * 256}};
  struct Case {
    int mode;
    std::uint8_t expected[3];
  };
  // The background 0x0000FF has red in its low byte, and a Grey8 image gets its luminance: 77 *
  // 255 = 19635, shifted right by 8, is 76.
  const std::uint8_t red = (77 * 255) >> 8;
  // Wrap turns column -1 into 3 and column 4 into 0. Mirror works in units: -256 becomes 256, the
  // start of column 1, and 1024 becomes 2046 - 1024 = 1022, inside column 3.
  const Case cases[] = {
      {kEdgeWrap, {40, 10, 30}},
      {kEdgeClamp, {10, 40, 30}},
      {kEdgeMirror, {20, 40, 30}},
      {kEdgeConstant, {red, red, red}},
  };
  // Every kernel reads a whole-pixel point as that pixel; the interpolating
  // ones are asked only where the edge mode gives whole pixels too.
  for (int interpolation : {0, 1, 2})
    for (const Case& c : cases) {
      // Unit 1022 lies 254/256 into column 3, so an interpolating kernel need not return exactly
      // 40 there.
      if (interpolation != 0 && c.mode == kEdgeMirror)
        continue;
      ImageSampler sampler(image.Describe(), interpolation, c.mode, 0x0000FF, false);
      std::uint8_t out[3] = {1, 1, 1};
      ASSERT_EQ(sampler.SamplePoints(out, points, 3), 0);
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], c.expected[i]) << "interpolation " << interpolation << " mode " << c.mode << " point " << i;
    }
}

TEST_F(ImageSamplerTest, SpanMissingTheImageIsBackground)
{
  Pixels image(PF::Bgr24, 10, 10);
  for (std::uint8_t& b : image.bytes)
    b = 77;
  const Matrix3 m = Translation(20.5, 0);
  for (int interpolation : {0, 1, 2}) {
    ImageSampler sampler(image.Describe(), interpolation, kEdgeConstant, 0x0000FF, false);
    std::vector<std::uint8_t> out(3 * 6, 1);
    ASSERT_EQ(sampler.SampleSpan(out.data(), 0, 2, 6, &m, MatrixKind(&m)), 0);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(out[3 * i], 0);
      EXPECT_EQ(out[3 * i + 1], 0);
      EXPECT_EQ(out[3 * i + 2], 255);
    }
    // Also for explicit points: the background, converted to the layout.
    EXPECT_EQ(sampler.GetPackedBackground(), 0xFF0000u);
  }
}

TEST_F(ImageSamplerTest, WholeTranslationsCopyAndFractionalOnesInterpolate)
{
  Pixels image(PF::Bgr24, 10, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x)
      for (int c = 0; c < 3; ++c)
        image.At(x, y)[c] = static_cast<std::uint8_t>(20 * x + 5 * c + y);
  ImageSampler sampler(image.Describe(), 1, kEdgeClamp, 0, false);

  const Matrix3 whole = Translation(3, 1);
  std::uint8_t out[3 * 4];
  ASSERT_EQ(sampler.SampleSpan(out, 0, 0, 4, &whole, MatrixKind(&whole)), 0);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(out[3 * i + c], image.At(3 + i, 1)[c]) << i;

  // Each output pixel lies halfway between two columns, so both weigh 128 of 256, and the added
  // 128 rounds to nearest. For i = 0 and c = 0 the bytes 61 and 81 give 71.
  const Matrix3 half = Translation(3.5, 1);
  ASSERT_EQ(sampler.SampleSpan(out, 0, 0, 4, &half, MatrixKind(&half)), 0);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(out[3 * i + c], (128 * image.At(3 + i, 1)[c] + 128 * image.At(4 + i, 1)[c] + 128) >> 8) << i;

  // Without a matrix a span inside the image is a copy of it.
  ASSERT_EQ(sampler.SampleSpan(out, 6, 2, 4, nullptr, 0), 0);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(out[i], image.At(6, 2)[i]);
}

TEST_F(ImageSamplerTest, LongSpansAreSampledWhole)
{
  // Longer than one gather slice, so that slices must join seamlessly.
  const int width = 9000;
  // The extra column lets the last output pixel blend columns 8999 and 9000 without the edge mode
  // taking part.
  Pixels image(PF::Grey8, width + 1, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x <= width; ++x)
      *image.At(x, y) = static_cast<std::uint8_t>(x * 37 + y);
  const Matrix3 half = Translation(0.5, 1);
  ImageSampler sampler(image.Describe(), 1, kEdgeClamp, 0, false);
  std::vector<std::uint8_t> out(width, 0);
  ASSERT_EQ(sampler.SampleSpan(out.data(), 0, 0, width, &half, MatrixKind(&half)), 0);
  for (int x = 0; x < width; ++x)
    ASSERT_EQ(out[x], (128 * *image.At(x, 1) + 128 * *image.At(x + 1, 1) + 128) >> 8) << x;
}

TEST_F(ImageSamplerTest, FormatsWithoutKernelAndEmptyImagesAreRefused)
{
  Pixels indexedAlpha(PF::IndexedAlpha16, 4, 4);
  Pixels indexed(PF::Indexed8, 4, 4);
  Pixels grey(PF::Grey8, 4, 4);
  const PixelDescriptor empty{PF::Grey8, 0, 0, nullptr, 0};
  struct Case {
    PixelDescriptor image;
    int interpolation;
  };
  const Case cases[] = {
      {indexedAlpha.Describe(), 1}, {indexed.Describe(), 2}, {grey.Describe(), 3}, {empty, 0}, {empty, 1},
  };
  const SamplePoint points[] = {{256, 256}, {300, 300}};
  for (const Case& c : cases) {
    // With kEdgeConstant a point outside could be answered from the background alone. The empty
    // image has only such points and must still be refused.
    for (int mode : {kEdgeWrap, kEdgeConstant}) {
      ImageSampler sampler(c.image, c.interpolation, mode, 0, false);
      std::uint8_t out[16] = {};
      EXPECT_EQ(sampler.SamplePoints(out, points, 2), static_cast<int>(kErrInvalidArgument));
      EXPECT_EQ(sampler.SampleSpan(out, 0, 0, 2, nullptr, 0), static_cast<int>(kErrInvalidArgument));
    }
  }
  // Nearest neighbour does read IndexedAlpha16.
  ImageSampler nearest(indexedAlpha.Describe(), 0, kEdgeClamp, 0, false);
  std::uint8_t out[4];
  EXPECT_EQ(nearest.SamplePoints(out, points, 2), 0);
}

TEST_F(ImageSamplerTest, InvertComplementsTheSampledBytes)
{
  Pixels image(PF::Bgra32, 2, 2);
  const std::uint8_t pixel[4] = {10, 20, 30, 255};
  for (int i = 0; i < 4; ++i)
    image.At(1, 1)[i] = pixel[i];
  // This is 40/256 past the start of the last column and row. Nearest neighbour picks pixel (1,
  // 1), and under kEdgeClamp interpolation has only that pixel to blend, so both expect the same
  // bytes.
  const SamplePoint point{256 + 40, 256 + 40};
  for (int interpolation : {0, 1}) {
    ImageSampler sampler(image.Describe(), interpolation, kEdgeClamp, 0, true);
    std::uint8_t out[4];
    ASSERT_EQ(sampler.SamplePoints(out, &point, 1), 0);
    EXPECT_EQ(out[0], 245);
    EXPECT_EQ(out[1], 235);
    EXPECT_EQ(out[2], 225);
    // Alpha is complemented like the colours, so opaque becomes 0.
    EXPECT_EQ(out[3], 0);
  }
}

TEST_F(ImageSamplerTest, SampleIntoRowConvertsToTheRecordFormat)
{
  Pixels image(PF::Bgr24, 6, 3);
  for (int x = 0; x < 6; ++x) {
    image.At(x, 1)[0] = static_cast<std::uint8_t>(x);
    image.At(x, 1)[1] = static_cast<std::uint8_t>(10 + x);
    image.At(x, 1)[2] = static_cast<std::uint8_t>(20 + x);
  }
  ImageSampler sampler(image.Describe(), 1, kEdgeClamp, 0, false);
  std::uint8_t row[4 * 4] = {};
  RowRecord record;
  record.destination.format = PF::Bgra32;
  // Points at the first pixel to write, not at column 0: the sample for x = 2 lands in row[0].
  record.destination.row = row;
  record.destination.x = 2;
  record.destination.y = 1;
  record.count = 4;
  ASSERT_EQ(sampler.SampleIntoRow(record, nullptr, 0), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(row[4 * i], 2 + i);
    EXPECT_EQ(row[4 * i + 1], 12 + i);
    EXPECT_EQ(row[4 * i + 2], 22 + i);
    EXPECT_EQ(row[4 * i + 3], 255);
  }
}

TEST_F(ImageSamplerTest, PaletteMatchesTheBackgroundToAnIndex)
{
  Pixels image(PF::Indexed8, 4, 4);
  const RGBQUAD palette[3] = {{0, 0, 0, 0}, {0, 0, 250, 0}, {250, 0, 0, 0}}; // black, red, blue
  ImageSampler sampler(image.Describe(), 1, kEdgeConstant, 0x80FF0000, false); // half-transparent blue
  ASSERT_TRUE(sampler.SetPalette(palette, 3));
  // No entry equals the background's blue of 255; the nearest is index 2 with 250. The index sits
  // in the low byte and the alpha 0x80 in the byte above.
  EXPECT_EQ(sampler.GetPackedBackground(), 0x8002u);
  const SamplePoint far{100 * 256, 100 * 256};
  std::uint8_t out = 9;
  ASSERT_EQ(sampler.SamplePoints(&out, &far, 1), 0);
  EXPECT_EQ(out, 2);
  ASSERT_TRUE(sampler.SetPalette(nullptr, 0));
  EXPECT_EQ(sampler.GetPackedBackground(), 0u);
}

TEST_F(ImageSamplerTest, PerspectiveSpanLeavingTheImageBetweenItsEndsIsTested)
{
  // Both ends of the span map inside, but the perspective divisor passes
  // through 0 between them, sending pixels 6 on to the left of the image.
  Pixels image(PF::Grey8, 100, 4);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 4; ++y)
      *image.At(x, y) = static_cast<std::uint8_t>(100 + x);
  // x becomes (15x - 100) / (x - 5) and y is 0. So x = 0 gives -100 / -5 = 20, x = 4 gives -40 /
  // -1 = 40, x = 6 gives -10 / 1 = -10 and x = 10 gives 50 / 5 = 10. Pixel 5, where the divisor is
  // 0, is not compared.
  const Matrix3 m{{15, 0, -100, 0, 0, 0, 1, 0, -5}};
  ImageSampler sampler(image.Describe(), 1, kEdgeConstant, 0x0000FF, false);
  std::uint8_t out[11] = {};
  ASSERT_EQ(sampler.SampleSpan(out, 0, 0, 11, &m, MatrixKind(&m)), 0);
  EXPECT_EQ(out[0], 120);  // x 20
  EXPECT_EQ(out[4], 140);  // x 40
  EXPECT_EQ(out[6], 76);   // x -10: background
  EXPECT_EQ(out[10], 110); // x 10
}

} // namespace
