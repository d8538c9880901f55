/*
 * Exercises image helpers that paste, crop, threshold, paint through masks, flatten, trim and
 * bleed, and compares the pixels with values worked out in the tests. Images come from Make or
 * Grey, are written with Put and read back with At; those two count rows from the bottom, so one
 * pair of coordinates serves each format. Blends are predicted with P, which stands for the
 * library's product table. Calls report an error code: 0 for success, 101 for refused arguments,
 * and 110 for a multiply while the library is shut down. Several refusal checks also confirm that
 * the images kept their pixels.
 */
#include "imaging/pixel/CompositingUtilities.h"

#include "imaging/core/DibBlock.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/LibraryTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

class CompositingUtilitiesTest : public ::testing::Test {
protected:
  // Runs before each test and must succeed on a library that is already running, since nothing
  // here shuts it down after a test.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

std::uint32_t Code(const ErrorResult& result)
{
  return result.GetCode();
}

// x / 255 rounded, as the product table gives it.
int P(int x)
{
  // Integer division after adding 128 moves the step to remainder 127: P(126) is 0 and P(127) is
  // 1. Expected values in the tests depend on this, so a differently rounded division would make
  // some of them one off.
  return (x + 128) / 255;
}

// A palette whose entries all differ, so a lost palette shows.
std::vector<RGBQUAD> TestPalette(int count)
{
  // The blue byte alone keeps up to 256 entries apart: i * 7 wraps at 256, but 7 is odd, so no
  // value repeats. Entry 1 is blue 7, green 242, red 19, and tests that ask for the nearest entry
  // pass such a colour exactly.
  std::vector<RGBQUAD> palette(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    palette[static_cast<std::size_t>(i)] =
        RGBQUAD{static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i * 13), static_cast<BYTE>(i * 16 + 3), 0};
  return palette;
}

// Creates an image of the given format, with a test palette if the format is indexed. Many tests
// rely on the new pixels all being 0. The entry count is capped at 256 so that an indexed format
// wider than 8 bits does not ask for more. EXPECT is used because ASSERT needs a function
// returning void.
Image Make(std::int32_t format, int width, int height)
{
  Image image;
  std::vector<RGBQUAD> palette;
  if (PF::IsIndexed(format))
    palette = TestPalette(1 << std::min(8, PF::GetBitsPerPixel(format)));
  EXPECT_EQ(Code(image.Create(width, height, format, nullptr, palette.empty() ? nullptr : palette.data(),
                              static_cast<int>(palette.size()))),
            0u);
  return image;
}

// Pixels as one value of up to four bytes (byte 0 lowest), rows counted from
// the bottom as the placement functions count them.
std::uint32_t At(Image& image, int x, int row)
{
  // GetRow counts from the top, hence the flip: in an image 5 high, row 0 is y 4. Each GetRow here
  // is paired with a ReleaseRow of the same y.
  const int y = image.GetHeight() - 1 - row;
  std::uint8_t* p = nullptr;
  EXPECT_EQ(Code(image.GetRow(&p, y)), 0u);
  const int bits = image.GetBitsPerPixel();
  std::uint32_t v = 0;
  if (bits < 8) {
    const int perByte = 8 / bits;
    // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x 3 is in byte 1 with
    // shift 0, the low nibble; at 1 bit, x 9 is bit 6 of byte 1.
    v = (p[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1u << bits) - 1);
  } else {
    for (int k = 0; k < bits / 8; ++k)
      v |= std::uint32_t{p[x * (bits / 8) + k]} << (8 * k);
  }
  image.ReleaseRow(y);
  return v;
}

// Counterpart of At with the same row order and bit layout. Below 8 bits it clears only the
// pixel's own bits before setting them, so neighbours in the byte survive, and excess bits of v
// are dropped.
void Put(Image& image, int x, int row, std::uint32_t v)
{
  const int y = image.GetHeight() - 1 - row;
  std::uint8_t* p = nullptr;
  ASSERT_EQ(Code(image.GetRow(&p, y)), 0u);
  const int bits = image.GetBitsPerPixel();
  if (bits < 8) {
    const int perByte = 8 / bits;
    const int shift = (perByte - 1 - x % perByte) * bits;
    const unsigned mask = (1u << bits) - 1;
    p[x / perByte] = static_cast<std::uint8_t>((p[x / perByte] & ~(mask << shift)) | ((v & mask) << shift));
  } else {
    for (int k = 0; k < bits / 8; ++k)
      p[x * (bits / 8) + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  image.ReleaseRow(y);
}

// Gives a repeatable value that depends on the position, so a shifted or swapped pixel is likely
// to show. The high half is folded down because shallow formats keep only the low bits. 32 bits is
// handled apart because shifting 1u by 32 is undefined.
std::uint32_t Pattern(int bits, int x, int row)
{
  std::uint32_t v = static_cast<std::uint32_t>(x * 37 + row * 101 + 11) * 0x9E3779B1u;
  v ^= v >> 15;
  return bits >= 32 ? v : v & ((1u << bits) - 1);
}

void FillPattern(Image& image)
{
  for (int row = 0; row < image.GetHeight(); ++row)
    for (int x = 0; x < image.GetWidth(); ++x)
      Put(image, x, row, Pattern(image.GetBitsPerPixel(), x, row));
}

// The list starts with the bottom row, so pixel (x, row) is at index row * width + x.
std::vector<std::uint32_t> Pixels(Image& image)
{
  std::vector<std::uint32_t> all;
  for (int row = 0; row < image.GetHeight(); ++row)
    for (int x = 0; x < image.GetWidth(); ++x)
      all.push_back(At(image, x, row));
  return all;
}

// An 8-bit image from rows given top row first.
Image Grey(const std::vector<Bytes>& rows, std::int32_t format = PF::Grey8)
{
  // Rows are written in the test as they look on screen, and height - 1 - y turns them into the
  // bottom-based rows of Put. At least one row is needed, and each must be as long as the first or
  // longer.
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows[0].size());
  Image image = Make(format, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      Put(image, x, height - 1 - y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
  return image;
}

// Packs a colour the way At returns a Bgr24 pixel, blue in the lowest byte. The arguments come in
// red, green, blue order, like those of the painting functions.
std::uint32_t Bgr(int r, int g, int b)
{
  return static_cast<std::uint32_t>(b | (g << 8) | (r << 16));
}

// ---------------------------------------------------------------------------
// Canvas, crop and paste

TEST_F(CompositingUtilitiesTest, PasteClipsOnAllFourSides)
{
  Image source = Make(PF::Grey8, 10, 10);
  for (int row = 0; row < 10; ++row)
    for (int x = 0; x < 10; ++x)
      Put(source, x, row, static_cast<std::uint32_t>(x + 10 * row));

  // Five columns from source column 2, five rows from source row 3.
  Image destination = Make(PF::Grey8, 5, 5);
  // A negative position skips source pixels: destination (0, 0) takes source (2, 3), whose value
  // is 2 + 10 * 3 = 32.
  ASSERT_EQ(Code(PasteImage(destination, source, -2, -3)), 0u);
  for (int row = 0; row < 5; ++row)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(At(destination, x, row), static_cast<std::uint32_t>((x + 2) + 10 * (row + 3))) << x << "," << row;

  // Past the right and upper edges: two columns of the bottom source row.
  Image corner = Make(PF::Grey8, 5, 5);
  ASSERT_EQ(Code(PasteImage(corner, source, 3, 4)), 0u);
  for (int row = 0; row < 5; ++row)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(At(corner, x, row), row == 4 && x >= 3 ? static_cast<std::uint32_t>(x - 3) : 0u) << x << "," << row;

  // Wholly outside: nothing to do.
  EXPECT_EQ(Code(PasteImage(corner, source, 5, 0)), 0u);
  // Both positions only touch the edge: column 5 is the first one past a width of 5, and a source
  // 10 wide at -10 ends just before column 0. Having nothing to copy counts as success.
  EXPECT_EQ(Code(PasteImage(corner, source, -10, 0)), 0u);
}

// Sub-byte pixels land at their own bit phase on both sides, and the whole-
// byte depths (16 and 32 included) are copied, not skipped.
TEST_F(CompositingUtilitiesTest, PasteCopiesEveryDepth)
{
  const std::int32_t formats[] = {PF::Indexed1, PF::Indexed4, PF::Grey8,         PF::GreyAlpha16,
                                  PF::Bgr24,    PF::Bgra32,   PF::IndexedAlpha16};
  struct Position {
    int x, y;
  };
  // At 1 bit, position 3 puts the seven source pixels on bits 3 to 9, across a byte boundary.
  // Position -3 starts reading in the middle of a source byte and also clips a row at the bottom.
  // Position (5, 2) ends exactly at the upper edge, 2 + 3 = 5.
  const Position positions[] = {{3, 1}, {-3, -1}, {5, 2}};
  for (const std::int32_t format : formats) {
    Image source = Make(format, 7, 3);
    FillPattern(source);
    for (const Position at : positions) {
      Image destination = Make(format, 13, 5);
      ASSERT_EQ(Code(PasteImage(destination, source, at.x, at.y)), 0u);
      for (int row = 0; row < 5; ++row) {
        for (int x = 0; x < 13; ++x) {
          const int sx = x - at.x, srow = row - at.y;
          const bool covered = sx >= 0 && sx < 7 && srow >= 0 && srow < 3;
          EXPECT_EQ(At(destination, x, row), covered ? At(source, sx, srow) : 0u)
              << "format " << format << " at " << at.x << "," << at.y << " pixel " << x << "," << row;
        }
      }
    }
  }
}

// Overlapping along a row, in either direction, like memmove.
TEST_F(CompositingUtilitiesTest, PasteImageIntoItself)
{
  for (const std::int32_t format : {PF::Indexed1, PF::Indexed4, PF::Bgr24}) {
    for (const int shift : {3, -3}) {
      Image image = Make(format, 13, 1);
      FillPattern(image);
      Image original;
      // The copy is taken before the paste, because afterwards the image no longer holds the
      // pixels to compare with.
      ASSERT_EQ(Code(original.CopyFrom(image)), 0u);
      ASSERT_EQ(Code(PasteImage(image, image, shift, 0)), 0u);
      for (int x = 0; x < 13; ++x) {
        // With shift 3, pixel 3 must take the old pixel 0, and pixels 0 to 2 stay as they were. A
        // plain left-to-right copy would read pixels it had already overwritten and repeat the
        // first three along the row.
        const int from = x - shift;
        EXPECT_EQ(At(image, x, 0), from >= 0 && from < 13 ? At(original, from, 0) : At(original, x, 0))
            << format << " shift " << shift << " pixel " << x;
      }
    }
  }
}

TEST_F(CompositingUtilitiesTest, PasteRefusesMissingPixelsAndDifferentDepths)
{
  Image grey = Make(PF::Grey8, 4, 4);
  Image colour = Make(PF::Bgr24, 2, 2);
  Image empty;
  // A paste does not convert: 8-bit and 24-bit images are refused even though the smaller one
  // would fit.
  EXPECT_EQ(Code(PasteImage(grey, colour, 0, 0)), 101u);
  EXPECT_EQ(Code(PasteImage(grey, empty, 0, 0)), 101u);
  EXPECT_EQ(Code(PasteImage(empty, grey, 0, 0)), 101u);
}

TEST_F(CompositingUtilitiesTest, ExpandCanvasKeepsThePictureInPlaceAtEveryDepth)
{
  // The margins are listed in the order ExpandCanvas takes them. {1, 2, 3, 1} turns 3 x 2 into 7 x
  // 5 with the old pixel (0, 0) at (1, 2); {-1, 0, 0, -1} leaves 2 x 1, cutting the left column
  // and the top row.
  struct Case {
    int left, bottom, right, top;
  };
  // Growing on all sides, and shrinking from the left and top.
  const Case cases[] = {{1, 2, 3, 1}, {-1, 0, 0, -1}, {0, -1, 2, 0}};
  const std::int32_t formats[] = {PF::Indexed1,    PF::Indexed4, PF::Indexed8, PF::Grey8,
                                  PF::GreyAlpha16, PF::Bgr24,    PF::Bgra32};
  for (const std::int32_t format : formats) {
    for (const Case& c : cases) {
      Image original = Make(format, 3, 2);
      FillPattern(original);
      Image image;
      ASSERT_EQ(Code(image.CopyFrom(original)), 0u);
      ASSERT_EQ(Code(ExpandCanvas(image, c.left, c.bottom, c.right, c.top)), 0u);
      ASSERT_EQ(image.GetWidth(), 3 + c.left + c.right);
      ASSERT_EQ(image.GetHeight(), 2 + c.bottom + c.top);
      EXPECT_EQ(image.GetViewFormat(), format);
      for (int row = 0; row < image.GetHeight(); ++row) {
        for (int x = 0; x < image.GetWidth(); ++x) {
          // Subtracting the left and bottom margins maps a new pixel back to the old picture.
          // Anything that falls outside the old 3 x 2 must be 0.
          const int sx = x - c.left, srow = row - c.bottom;
          const bool covered = sx >= 0 && sx < 3 && srow >= 0 && srow < 2;
          EXPECT_EQ(At(image, x, row), covered ? At(original, sx, srow) : 0u)
              << "format " << format << " pixel " << x << "," << row;
        }
      }
      if (PF::IsIndexed(format)) {
        const int entries = 1 << std::min(8, PF::GetBitsPerPixel(format));
        // The pixels are only indices, so the old palette has to come along, or the picture would
        // keep its bytes and change its colours.
        ASSERT_GE(image.GetPaletteCount(), entries);
        EXPECT_EQ(std::memcmp(image.GetPalette(), original.GetPalette(), sizeof(RGBQUAD) * entries), 0);
      }
    }
  }
}

TEST_F(CompositingUtilitiesTest, ExpandCanvasRefusalsLeaveTheImageAlone)
{
  Image image = Make(PF::Bgr24, 4, 3);
  FillPattern(image);
  const auto before = Pixels(image);
  std::uint8_t* firstRow = nullptr;
  ASSERT_EQ(Code(image.GetRow(&firstRow, 0)), 0u);

  // All margins 0: the very same pixels.
  EXPECT_EQ(Code(ExpandCanvas(image, 0, 0, 0, 0)), 0u);
  std::uint8_t* after = nullptr;
  ASSERT_EQ(Code(image.GetRow(&after, 0)), 0u);
  // Comparing row addresses shows more than equal pixels would: with all margins 0 the image must
  // not be reallocated at all.
  EXPECT_EQ(after, firstRow);

  EXPECT_EQ(Code(ExpandCanvas(image, -4, 0, 0, 0)), 101u);  // new width 0
  EXPECT_EQ(Code(ExpandCanvas(image, 0, -2, 0, -1)), 101u); // new height 0
  EXPECT_EQ(Code(ExpandCanvas(image, 0, 0, -5, 0)), 101u);
  // The old picture would sit wholly beside the new canvas: a blank result
  // is refused rather than passed off as the expanded picture.
  EXPECT_EQ(Code(ExpandCanvas(image, -4, 0, 2, 0)), 101u);
  // The new height would be 3 + 1 - 3 = 1, which is valid, but the old rows would start at row 1,
  // above the only row left. In the same way -4 and 2 leave two columns, with the old picture in
  // columns -4 to -1.
  EXPECT_EQ(Code(ExpandCanvas(image, 0, 1, 0, -3)), 101u);
  EXPECT_EQ(image.GetWidth(), 4);
  EXPECT_EQ(image.GetHeight(), 3);
  // None of the refused calls above may have changed the image, so a new canvas has to be complete
  // before it replaces the old one.
  EXPECT_EQ(Pixels(image), before);

  Image empty;
  EXPECT_EQ(Code(ExpandCanvas(empty, 1, 1, 1, 1)), 101u);
}

TEST_F(CompositingUtilitiesTest, CropCopiesTheRectangleAtEveryDepth)
{
  const std::int32_t formats[] = {PF::Indexed1, PF::Indexed4, PF::Indexed8, PF::GreyAlpha16, PF::Bgr24, PF::Bgra32};
  for (const std::int32_t format : formats) {
    Image source = Make(format, 6, 5);
    FillPattern(source);
    Image crop;
    // Column 3 starts inside a byte at 1 and 4 bits, so the crop has to shift pixels to a new
    // phase. Columns 3 to 5 also end exactly at the right edge of the source, which must be
    // accepted.
    ASSERT_EQ(Code(CropImage(source, crop, 3, 1, 3, 2)), 0u) << format;
    ASSERT_EQ(crop.GetWidth(), 3);
    ASSERT_EQ(crop.GetHeight(), 2);
    EXPECT_EQ(crop.GetViewFormat(), format);
    for (int row = 0; row < 2; ++row)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(At(crop, x, row), At(source, 3 + x, 1 + row)) << format << " pixel " << x << "," << row;
    if (PF::IsIndexed(format)) {
      const int entries = 1 << std::min(8, PF::GetBitsPerPixel(format));
      EXPECT_EQ(std::memcmp(crop.GetPalette(), source.GetPalette(), sizeof(RGBQUAD) * entries), 0);
    }

    // The rectangle form takes the rectangle's top as its lowest row.
    Image viaRect;
    // Right and bottom are exclusive: {3, 1, 6, 3} means columns 3 to 5 and rows 1 to 2, the same
    // area as x 3, y 1, width 3, height 2.
    ASSERT_EQ(Code(CropImageRect(source, viaRect, RECT{3, 1, 6, 3})), 0u);
    EXPECT_EQ(Pixels(viaRect), Pixels(crop));
  }
}

TEST_F(CompositingUtilitiesTest, CropOfTheWholeImageIsAnIndependentCopy)
{
  Image source = Make(PF::Bgr24, 4, 3);
  FillPattern(source);
  const auto before = Pixels(source);
  Image copy;
  ASSERT_EQ(Code(CropImage(source, copy, 0, 0, 4, 3)), 0u);
  EXPECT_EQ(Pixels(copy), before);
  // Changing the source after the crop would show in the copy if the two shared pixel memory.
  Put(source, 1, 1, 0);
  EXPECT_EQ(Pixels(copy), before);

  // Cropping an image into itself.
  ASSERT_EQ(Code(CropImage(copy, copy, 1, 1, 2, 2)), 0u);
  ASSERT_EQ(copy.GetWidth(), 2);
  // Source and destination are one object here, so the pixels must be read before the image is
  // replaced. New pixel (0, 0) is old (1, 1), found at index 1 * 4 + 1 of the list.
  EXPECT_EQ(At(copy, 0, 0), before[1 * 4 + 1]);
  EXPECT_EQ(At(copy, 1, 1), before[2 * 4 + 2]);
}

TEST_F(CompositingUtilitiesTest, CropRefusesRectanglesThatDoNotFit)
{
  Image source = Make(PF::Grey8, 4, 3);
  Image destination = Make(PF::Grey8, 2, 2);
  FillPattern(destination);
  const auto before = Pixels(destination);
  struct Case {
    int x, y, w, h;
  };
  // A crop is not clipped, unlike a paste. {3, 0, 2, 1} would need column 4 of a width of 4, and
  // {0, 2, 1, 2} row 3 of a height of 3. Empty sizes and negative starts are refused too.
  const Case cases[] = {{3, 0, 2, 1}, {0, 2, 1, 2}, {0, 0, 0, 1}, {0, 0, 1, 0}, {-1, 0, 2, 2}, {0, -1, 2, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(Code(CropImage(source, destination, c.x, c.y, c.w, c.h)), 101u) << c.x << "," << c.y;
  EXPECT_EQ(Code(CropImageRect(source, destination, RECT{2, 0, 1, 1})), 101u);
  // The destination had pixels of its own, and a refused crop must leave them there.
  EXPECT_EQ(Pixels(destination), before);
}

// ---------------------------------------------------------------------------
// Thresholds and mask products

TEST_F(CompositingUtilitiesTest, Thresholds)
{
  // 99, 100 and 101 surround the level 100, where the two functions differ: ThresholdAtLeast turns
  // 100 into 255, ThresholdAbove turns it into 0.
  const Bytes values = {0, 1, 99, 100, 101, 254, 255};
  struct Case {
    bool atLeast;
    int level;
    Bytes expected;
  };
  const Case cases[] = {
      {true, 0, {255, 255, 255, 255, 255, 255, 255}}, {true, 100, {0, 0, 0, 255, 255, 255, 255}},
      {true, 255, {0, 0, 0, 0, 0, 0, 255}},           {false, 255, {0, 0, 0, 0, 0, 0, 0}},
      {false, 100, {0, 0, 0, 0, 255, 255, 255}},      {false, -1, {255, 255, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    Image image = Grey({values});
    // The level of ThresholdAbove is an int, so it can be -1, which turns every byte into 255.
    // ThresholdAtLeast takes a byte and reaches the same result with level 0.
    const ErrorResult result =
        c.atLeast ? ThresholdAtLeast(image, static_cast<std::uint8_t>(c.level)) : ThresholdAbove(image, c.level);
    ASSERT_EQ(Code(result), 0u);
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(At(image, x, 0), c.expected[static_cast<std::size_t>(x)]) << c.atLeast << " " << c.level << " " << x;
  }

  // Rows of other depths are not width bytes long: refused.
  Image colour = Make(PF::Bgr24, 3, 1);
  Image nibbles = Make(PF::Indexed4, 3, 1);
  EXPECT_EQ(Code(ThresholdAtLeast(colour, 1)), 101u);
  EXPECT_EQ(Code(ThresholdAbove(nibbles, 1)), 101u);
  EXPECT_EQ(Code(ThresholdAbove(colour, 1)), 101u);
}

TEST_F(CompositingUtilitiesTest, MultiplyGrey8Images)
{
  const Bytes values = {0, 1, 77, 128, 200, 255};
  Image ones = Grey({Bytes(6, 255)});
  Image image = Grey({values});
  // The second image is both factor and result; the first is only read. Multiplying by 255 must
  // give each value back unchanged.
  ASSERT_EQ(Code(MultiplyGrey8Images(ones, image)), 0u);
  for (int x = 0; x < 6; ++x)
    EXPECT_EQ(At(image, x, 0), values[static_cast<std::size_t>(x)]);

  Image zeros = Grey({Bytes(6, 0)});
  ASSERT_EQ(Code(MultiplyGrey8Images(zeros, image)), 0u);
  for (int x = 0; x < 6; ++x)
    EXPECT_EQ(At(image, x, 0), 0u);

  Image first = Grey({{128, 200}, {3, 255}});
  Image second = Grey({{128, 100}, {250, 7}});
  ASSERT_EQ(Code(MultiplyGrey8Images(first, second)), 0u);
  // Row 1 is the top row as written above. The products are 16384, which P turns into 64, and
  // 20000, which becomes 78; below them, 750 becomes 3.
  EXPECT_EQ(At(second, 0, 1), static_cast<std::uint32_t>(P(128 * 128)));
  EXPECT_EQ(At(second, 1, 1), static_cast<std::uint32_t>(P(200 * 100)));
  EXPECT_EQ(At(second, 0, 0), static_cast<std::uint32_t>(P(3 * 250)));
  EXPECT_EQ(At(second, 1, 0), 7u);

  // Other sizes or depths: refused, nothing changed.
  Image wider = Grey({Bytes(7, 0)});
  Image taller = Grey({Bytes(6, 0), Bytes(6, 0)});
  Image colour = Make(PF::Bgr24, 6, 1);
  Image target = Grey({values});
  // Equal depth is not enough, both sizes must match as well, and a 24-bit image is refused in
  // either position.
  EXPECT_EQ(Code(MultiplyGrey8Images(wider, target)), 101u);
  EXPECT_EQ(Code(MultiplyGrey8Images(taller, target)), 101u);
  EXPECT_EQ(Code(MultiplyGrey8Images(colour, target)), 101u);
  EXPECT_EQ(Code(MultiplyGrey8Images(target, colour)), 101u);
  for (int x = 0; x < 6; ++x)
    EXPECT_EQ(At(target, x, 0), values[static_cast<std::size_t>(x)]);
}

TEST_F(CompositingUtilitiesTest, MultiplyMasksInRects)
{
  // A spans columns 0..3 and rows 0..2 of the shared space, B columns 2..4 and
  // rows 1..3: they share columns 2..3 and rows 1..2.
  Image a = Make(PF::Grey8, 4, 3);
  Image b = Make(PF::Grey8, 3, 3);
  FillPattern(a);
  FillPattern(b);
  // The rectangles place the masks in a shared space, with right and bottom exclusive. Their top
  // is the lowest row, matching the way At counts.
  const RECT rectA{0, 0, 4, 3};
  const RECT rectB{2, 1, 5, 4};
  auto inside = [](int x, int row) { return x >= 2 && x < 4 && row >= 1 && row < 3; };
  // B's own pixel is found by subtracting its rectangle's origin (2, 1), so shared pixel (3, 2)
  // reads column 1, row 1 of B.
  auto product = [&](int x, int row) { return static_cast<std::uint32_t>(P(At(a, x, row) * At(b, x - 2, row - 1))); };

  struct Case {
    bool fill;
    int value;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}, Case{true, 0}}) {
    Image output;
    ASSERT_EQ(Code(MultiplyMasksInRects(a, b, output, rectA, rectB, c.fill, c.value)), 0u);
    ASSERT_EQ(output.GetWidth(), 4);
    ASSERT_EQ(output.GetHeight(), 3);
    for (int row = 0; row < 3; ++row) {
      for (int x = 0; x < 4; ++x) {
        // The output has the size of A. Outside the overlap it keeps A's bytes, or with fill set
        // it gets 255 for a nonzero value and 0 for zero; the value itself is not stored, so 1
        // gives 255.
        const std::uint32_t outside = c.fill ? (c.value ? 255u : 0u) : At(a, x, row);
        EXPECT_EQ(At(output, x, row), inside(x, row) ? product(x, row) : outside)
            << c.fill << c.value << " pixel " << x << "," << row;
      }
    }
  }

  // Rectangles that do not meet: nothing done, even to an empty output.
  Image untouched;
  // The second rectangle begins at column 4, which is where the first one ends. As the right edge
  // is exclusive they share no column, and that counts as success.
  EXPECT_EQ(Code(MultiplyMasksInRects(a, b, untouched, rectA, RECT{4, 0, 7, 3}, true, 1)), 0u);
  EXPECT_FALSE(untouched.HasPixels());

  // A rectangle larger than its mask reaches no further than the mask.
  Image output;
  // The rectangle claims columns up to 39, but B has only three, so the overlap must stop at B's
  // real size or the code would read past its rows.
  ASSERT_EQ(Code(MultiplyMasksInRects(a, b, output, rectA, RECT{2, 1, 40, 40}, false, 0)), 0u);
  EXPECT_EQ(At(output, 3, 2), product(3, 2));

  Image colour = Make(PF::Bgr24, 4, 3);
  EXPECT_EQ(Code(MultiplyMasksInRects(colour, b, output, rectA, rectB, false, 0)), 101u);
}

// ---------------------------------------------------------------------------
// Painting through a mask

TEST_F(CompositingUtilitiesTest, PaintColourBlendsByOpacityAndMask)
{
  const std::uint32_t base = Bgr(30, 20, 10);
  const int colour[3] = {50, 100, 200}; // B, G, R
  Image mask = Grey({{0, 255, 128, 255}});
  // Predicts one pixel for weight w from 0 to 255. For blue at w 128 it is P(50 * 128 + 10 * 127)
  // = P(7670) = 30.
  auto blended = [&](int w) {
    std::uint32_t v = 0;
    const int old[3] = {10, 20, 30};
    for (int k = 0; k < 3; ++k)
      v |= static_cast<std::uint32_t>(P(colour[k] * w + old[k] * (255 - w))) << (8 * k);
    return v;
  };
  struct Case {
    int opacity;
    bool invert;
    std::uint32_t expected[4];
  };
  // The weight is the mask byte times the opacity, put through P. Opacity 100 gives P(25500) = 100
  // for mask 255 and P(12800) = 50 for mask 128. Inverting takes 255 - mask first, so 128 becomes
  // 127.
  const int w100 = P(100 * 255);
  const Case cases[] = {
      {0, false, {base, base, base, base}},
      {0, true, {base, base, base, base}},
      {255, false, {base, Bgr(200, 100, 50), blended(128), Bgr(200, 100, 50)}},
      // Inverted: a mask byte of 255 paints nothing, 0 paints in full.
      {255, true, {Bgr(200, 100, 50), base, blended(127), base}},
      {100, false, {base, blended(w100), blended(P(100 * 128)), blended(w100)}},
      // Opacities beyond a byte are held to 255.
      {1000, false, {base, Bgr(200, 100, 50), blended(128), Bgr(200, 100, 50)}},
  };
  for (const Case& c : cases) {
    Image image = Make(PF::Bgr24, 4, 1);
    for (int x = 0; x < 4; ++x)
      Put(image, x, 0, base);
    ASSERT_EQ(Code(PaintColourThroughMask(image, mask, 200, 100, 50, 0, 0, c.invert, c.opacity)), 0u);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(At(image, x, 0), c.expected[x]) << c.opacity << " " << c.invert << " " << x;
  }
}

TEST_F(CompositingUtilitiesTest, PaintColourPlacesTheMaskFromTheBottomAndClipsIt)
{
  Image image = Make(PF::Bgr24, 4, 3);
  Image mask = Make(PF::Grey8, 3, 2);
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 3; ++x)
      Put(mask, x, row, 255);
  // The mask is 3 x 2 and placed at (-1, 1). Its first column falls off the left edge, leaving
  // columns 0 and 1, and its rows cover rows 1 and 2 of the image.
  ASSERT_EQ(Code(PaintColourThroughMask(image, mask, 9, 8, 7, -1, 1, false, 255)), 0u);
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(At(image, x, row), x < 2 && row >= 1 ? Bgr(9, 8, 7) : 0u) << x << "," << row;
}

TEST_F(CompositingUtilitiesTest, PaintColourAtEachDepth)
{
  Image mask = Grey({{255, 128, 0}});

  // Grey8: the nearest grey is the colour's own level, blended.
  Image grey = Grey({{40, 40, 40}});
  ASSERT_EQ(Code(PaintColourThroughMask(grey, mask, 200, 200, 200, 0, 0, false, 255)), 0u);
  EXPECT_EQ(At(grey, 0, 0), 200u);
  // 200 * 128 + 40 * 127 = 30680, which P turns into 120.
  EXPECT_EQ(At(grey, 1, 0), static_cast<std::uint32_t>(P(200 * 128 + 40 * 127)));
  EXPECT_EQ(At(grey, 2, 0), 40u);

  // Indexed4 at an odd column: the nearest entry's index, nibble neighbours
  // kept.
  Image nibbles = Make(PF::Indexed4, 5, 1);
  for (int x = 0; x < 5; ++x)
    Put(nibbles, x, 0, 3);
  const RGBQUAD entry = nibbles.GetPalette()[9];
  // The colour is exactly that of entry 9, so the nearest entry is known. Indices cannot be
  // blended, so mask 128 writes index 9 in full, just as 255 does.
  ASSERT_EQ(Code(PaintColourThroughMask(nibbles, mask, entry.rgbRed, entry.rgbGreen, entry.rgbBlue, 1, 0, false, 255)),
            0u);
  EXPECT_EQ(At(nibbles, 0, 0), 3u);
  EXPECT_EQ(At(nibbles, 1, 0), 9u);
  EXPECT_EQ(At(nibbles, 2, 0), 9u);
  EXPECT_EQ(At(nibbles, 3, 0), 3u);

  // Indexed1: bit set where the weight is not 0.
  Image bits = Make(PF::Indexed1, 9, 1);
  const RGBQUAD one = bits.GetPalette()[1];
  // From column 6 the mask runs over the end of the first byte: pixels 6 and 7 are set, and pixel
  // 8, the first of the next byte, has mask 0 and stays clear.
  ASSERT_EQ(Code(PaintColourThroughMask(bits, mask, one.rgbRed, one.rgbGreen, one.rgbBlue, 6, 0, false, 255)), 0u);
  for (int x = 0; x < 9; ++x)
    EXPECT_EQ(At(bits, x, 0), x == 6 || x == 7 ? 1u : 0u) << x;

  // GreyAlpha16 and Bgra32: transparent pixels untouched, alpha kept.
  Image greyAlpha = Make(PF::GreyAlpha16, 3, 1);
  Put(greyAlpha, 0, 0, 40 | (0 << 8));
  // The three pixels separate the cases: pixel 0 has alpha 0 and stays 40 under a full mask, while
  // pixel 1 is blended to 120 and keeps its alpha of 90.
  Put(greyAlpha, 1, 0, 40 | (90 << 8));
  ASSERT_EQ(Code(PaintColourThroughMask(greyAlpha, mask, 200, 200, 200, 0, 0, false, 255)), 0u);
  EXPECT_EQ(At(greyAlpha, 0, 0), 40u);
  EXPECT_EQ(At(greyAlpha, 1, 0), static_cast<std::uint32_t>(P(200 * 128 + 40 * 127) | (90 << 8)));

  Image bgra = Make(PF::Bgra32, 3, 1);
  Put(bgra, 0, 0, Bgr(1, 2, 3));
  Put(bgra, 1, 0, Bgr(30, 20, 10) | (77u << 24));
  ASSERT_EQ(Code(PaintColourThroughMask(bgra, mask, 200, 100, 50, 0, 0, false, 255)), 0u);
  EXPECT_EQ(At(bgra, 0, 0), Bgr(1, 2, 3));
  const std::uint32_t painted = static_cast<std::uint32_t>(P(50 * 128 + 10 * 127) | (P(100 * 128 + 20 * 127) << 8) |
                                                           (P(200 * 128 + 30 * 127) << 16)) |
                                (77u << 24);
  EXPECT_EQ(At(bgra, 1, 0), painted);

  // Premultiplied pixels never end up with colour above their alpha.
  Image premultiplied = Make(PF::PremultipliedBgra32, 3, 1);
  Put(premultiplied, 0, 0, 128u << 24);
  ASSERT_EQ(Code(PaintColourThroughMask(premultiplied, mask, 255, 255, 255, 0, 0, false, 255)), 0u);
  // White painted in full onto black at alpha 128 becomes 128 in each channel. A stored 255 would
  // be brighter than the alpha allows.
  EXPECT_EQ(At(premultiplied, 0, 0), 0x80808080u);
}

TEST_F(CompositingUtilitiesTest, PaintColourWithAlphaBuildsUpTheAlphaImage)
{
  const int colour[3] = {50, 100, 200}; // B, G, R
  const int old[3] = {10, 20, 30};
  Image mask = Grey({{255, 128, 128, 0}});
  const Bytes alphas = {0, 255, 100, 60};
  // Predicts painting with weight w over a pixel of alpha a. For w 128 and a 100 the merged alpha
  // is P(32640 + 12700) = 178. The old colour counts only by its alpha: blue is P(50 * 128 + 127 *
  // P(10 * 100)) = 27, and dividing by the merged alpha gives 27 * 255 / 178 = 38. At a 0 there is
  // no old colour to mix in, so the paint is taken as it is.
  auto expected = [&](int w, int a) {
    const int merged = P(w * 255 + a * (255 - w));
    std::uint32_t v = 0;
    for (int k = 0; k < 3; ++k) {
      const int c = a == 0 ? colour[k] : std::min(255, P(colour[k] * w + (255 - w) * P(old[k] * a)) * 255 / merged);
      v |= static_cast<std::uint32_t>(c) << (8 * k);
    }
    return v;
  };

  // The flag decides only whether the merged alpha is written back. The colour checks are the same
  // for both values, so keeping the alpha must not change how the colour is computed.
  for (const bool keepAlpha : {false, true}) {
    Image image = Make(PF::Bgr24, 4, 1);
    for (int x = 0; x < 4; ++x)
      Put(image, x, 0, Bgr(30, 20, 10));
    Image alpha = Grey({alphas});
    ASSERT_EQ(
        Code(PaintColourThroughMaskWithAlpha(image, alpha, mask, false, 200, 100, 50, 0, 0, false, keepAlpha, 255)),
        0u);
    EXPECT_EQ(At(image, 0, 0), Bgr(200, 100, 50));
    EXPECT_EQ(At(image, 1, 0), expected(128, 255));
    EXPECT_EQ(At(image, 2, 0), expected(128, 100));
    EXPECT_EQ(At(image, 3, 0), Bgr(30, 20, 10));
    // Full paint lifts alpha 0 to 255, opaque stays 255, and 100 under mask 128 rises to 178. Mask
    // 0 leaves 60 alone.
    const Bytes newAlphas =
        keepAlpha ? alphas : Bytes{255, 255, static_cast<std::uint8_t>(P(128 * 255 + 100 * 127)), 60};
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(At(alpha, x, 0), newAlphas[static_cast<std::size_t>(x)]) << keepAlpha << " " << x;
  }

  // 8 bits with the flag: the grey level goes the same way.
  Image grey = Grey({{40, 40, 40, 40}});
  Image alpha = Grey({alphas});
  ASSERT_EQ(Code(PaintColourThroughMaskWithAlpha(grey, alpha, mask, true, 200, 200, 200, 0, 0, false, false, 255)), 0u);
  // The inner P(40 * 100) is 16, so the level is P(25600 + 127 * 16) = 108, and 108 * 255 / 178 =
  // 154.
  EXPECT_EQ(At(grey, 2, 0),
            static_cast<std::uint32_t>(P(200 * 128 + 127 * P(40 * 100)) * 255 / P(128 * 255 + 100 * 127)));

  // 8 bits without the flag, or no alpha pixels: plain painting.
  Image plain = Grey({{40, 40, 40, 40}});
  Image reference = Grey({{40, 40, 40, 40}});
  Image noAlpha;
  // The result is compared with PaintColourThroughMask on an equal image, so both functions must
  // agree byte for byte whenever the alpha image is not used.
  ASSERT_EQ(Code(PaintColourThroughMaskWithAlpha(plain, alpha, mask, false, 200, 200, 200, 0, 0, false, false, 255)),
            0u);
  ASSERT_EQ(Code(PaintColourThroughMask(reference, mask, 200, 200, 200, 0, 0, false, 255)), 0u);
  EXPECT_EQ(Pixels(plain), Pixels(reference));
  Image bgr = Make(PF::Bgr24, 4, 1);
  Image colourReference = Make(PF::Bgr24, 4, 1);
  ASSERT_EQ(Code(PaintColourThroughMaskWithAlpha(bgr, noAlpha, mask, false, 9, 8, 7, 0, 0, false, false, 255)), 0u);
  ASSERT_EQ(Code(PaintColourThroughMask(colourReference, mask, 9, 8, 7, 0, 0, false, 255)), 0u);
  EXPECT_EQ(Pixels(bgr), Pixels(colourReference));

  // Images with alpha of their own would silently go unpainted: refused.
  Image bgra = Make(PF::Bgra32, 4, 1);
  Image greyAlpha = Make(PF::GreyAlpha16, 4, 1);
  EXPECT_EQ(Code(PaintColourThroughMaskWithAlpha(bgra, alpha, mask, true, 1, 2, 3, 0, 0, false, false, 255)), 101u);
  EXPECT_EQ(Code(PaintColourThroughMaskWithAlpha(greyAlpha, alpha, mask, true, 1, 2, 3, 0, 0, false, false, 255)),
            101u);
  // An alpha image of another size would be read out of bounds: refused.
  Image smallAlpha = Grey({{0, 0}});
  EXPECT_EQ(Code(PaintColourThroughMaskWithAlpha(bgr, smallAlpha, mask, false, 1, 2, 3, 0, 0, false, false, 255)),
            101u);
}

TEST_F(CompositingUtilitiesTest, SetIndexThroughMask)
{
  Image mask = Grey({{255, 0, 1, 255}});
  struct Case {
    std::int32_t format;
    int value;
    std::uint32_t set; // the pixel where painted, from 0
  };
  // The value is cut to the bits the pixel has: 3 becomes 1 in one bit, 0x1A becomes 0xA in four
  // and 0x1FF becomes 0xFF in eight. GreyAlpha16 takes it in the low byte only.
  const Case cases[] = {
      {PF::Indexed1, 3, 1}, {PF::Indexed4, 0x1A, 0xA}, {PF::Indexed8, 0x1FF, 0xFF}, {PF::GreyAlpha16, 0x42, 0x42}};
  for (const Case& c : cases) {
    Image image = Make(c.format, 7, 1);
    if (c.format == PF::GreyAlpha16)
      for (int x = 0; x < 7; ++x)
        Put(image, x, 0, 0x3300); // alpha 0x33 must stay
    const std::uint32_t keep = At(image, 0, 0);
    ASSERT_EQ(Code(SetIndexThroughMask(image, mask, c.value, 3, 0, false, 255)), 0u);
    for (int x = 0; x < 7; ++x) {
      const bool painted = x == 3 || x == 5 || x == 6; // mask 1 still weighs 1
      // Keeping everything above the low byte of the old pixel checks that the alpha 0x33 survives
      // the write.
      EXPECT_EQ(At(image, x, 0), painted ? (keep & ~0xFFu) | c.set : keep) << c.format << " " << x;
    }
  }
  Image colour = Make(PF::Bgr24, 4, 1);
  EXPECT_EQ(Code(SetIndexThroughMask(colour, mask, 1, 0, 0, false, 255)), 101u);
  // A low opacity rounds small mask bytes to weight 0.
  Image grey = Make(PF::Indexed8, 4, 1);
  ASSERT_EQ(Code(SetIndexThroughMask(grey, mask, 7, 0, 0, false, 100)), 0u);
  // Mask byte 1 at opacity 100 weighs P(100) = 0 and paints nothing, whereas at opacity 255 it
  // weighs P(255) = 1 and sets the whole index.
  EXPECT_EQ(At(grey, 2, 0), 0u);
  EXPECT_EQ(At(grey, 3, 0), 7u);
}

TEST_F(CompositingUtilitiesTest, BlitThroughMask)
{
  Image mask = Grey({{255, 128}});
  // A source of the mask's size goes with the mask.
  Image grey = Grey({{100, 100, 100, 100}});
  Image small = Grey({{0, 250}});
  // The function tells by its size how to read the source. This one is as large as the mask, so
  // its pixel 0 lands at column 1, and column 2 becomes P(250 * 128 + 100 * 127) = 175.
  ASSERT_EQ(Code(BlitThroughMask(grey, small, mask, 1, 0, false, 255)), 0u);
  EXPECT_EQ(At(grey, 0, 0), 100u);
  EXPECT_EQ(At(grey, 1, 0), 0u);
  EXPECT_EQ(At(grey, 2, 0), static_cast<std::uint32_t>(P(250 * 128 + 100 * 127)));
  EXPECT_EQ(At(grey, 3, 0), 100u);

  // A source of the destination's size gives each pixel its own.
  Image target = Grey({{100, 100, 100, 100}});
  Image full = Grey({{10, 20, 30, 40}});
  // Here the source is as large as the destination, so column 1 takes source column 1, value 20,
  // and not source column 0.
  ASSERT_EQ(Code(BlitThroughMask(target, full, mask, 1, 0, false, 255)), 0u);
  EXPECT_EQ(At(target, 1, 0), 20u);
  EXPECT_EQ(At(target, 2, 0), static_cast<std::uint32_t>(P(30 * 128 + 100 * 127)));

  // Indexed pixels are copied, never blended; sub-byte ones at their phase.
  Image indexed = Make(PF::Indexed4, 5, 1);
  Image nibbles = Make(PF::Indexed4, 2, 1);
  Put(nibbles, 0, 0, 0xC);
  Put(nibbles, 1, 0, 0x5);
  // The source starts on a high nibble and the destination column 3 is a low one, so the nibbles
  // change places. Mask 128 still copies 0x5 whole.
  ASSERT_EQ(Code(BlitThroughMask(indexed, nibbles, mask, 3, 0, false, 255)), 0u);
  EXPECT_EQ(Pixels(indexed), (std::vector<std::uint32_t>{0, 0, 0, 0xC, 0x5}));

  // 32 bits: every byte, alpha included, blended.
  Image bgra = Make(PF::Bgra32, 2, 1);
  Image layer = Make(PF::Bgra32, 2, 1);
  Put(bgra, 1, 0, 0x40302010u);
  Put(layer, 1, 0, 0xFF000000u);
  ASSERT_EQ(Code(BlitThroughMask(bgra, layer, mask, 0, 0, false, 255)), 0u);
  // Alpha is treated as a fourth channel: P(255 * 128 + 64 * 127) = 160. The layer's colour is 0,
  // so only the old colour's share remains, for example P(16 * 127) = 8 for blue.
  const std::uint32_t mixed = static_cast<std::uint32_t>(P(0x10 * 127) | (P(0x20 * 127) << 8) | (P(0x30 * 127) << 16)) |
                              (static_cast<std::uint32_t>(P(255 * 128 + 0x40 * 127)) << 24);
  EXPECT_EQ(At(bgra, 1, 0), mixed);

  Image odd = Grey({{1, 2, 3}});
  Image colour = Make(PF::Bgr24, 2, 1);
  // A width of 3 matches neither the mask's 2 nor the destination's 4, so there is no rule for
  // reading it. The next source has the mask's size but another depth, which is refused too.
  EXPECT_EQ(Code(BlitThroughMask(grey, odd, mask, 0, 0, false, 255)), 101u);
  EXPECT_EQ(Code(BlitThroughMask(grey, colour, mask, 0, 0, false, 255)), 101u);
}

TEST_F(CompositingUtilitiesTest, FillRectWithColour)
{
  Image source = Make(PF::Bgr24, 4, 3);
  FillPattern(source);
  const auto before = Pixels(source);
  Image destination;
  // Columns 1..2 of the bottom two rows, clipped on the right.
  ASSERT_EQ(Code(FillRectWithColour(source, destination, RECT{1, 0, 3, 2}, 200, 100, 50)), 0u);
  // With a source, the destination is a copy of it with the rectangle filled in, and the source
  // itself stays unchanged.
  EXPECT_EQ(Pixels(source), before);
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(At(destination, x, row), x >= 1 && x < 3 && row < 2 ? Bgr(200, 100, 50) : At(source, x, row));

  // Without a source the destination is filled where it is.
  Image empty;
  // An empty source means filling in place. {2, 1, 9, 9} is cut to columns 2 and 3 and rows 1 and
  // 2, and pixel (1, 2) keeps what the first call put there.
  ASSERT_EQ(Code(FillRectWithColour(empty, destination, RECT{2, 1, 9, 9}, 1, 2, 3)), 0u);
  EXPECT_EQ(At(destination, 3, 2), Bgr(1, 2, 3));
  EXPECT_EQ(At(destination, 1, 2), At(source, 1, 2));

  struct Case {
    std::int32_t format;
    std::uint32_t filled;
  };
  Image probe1 = Make(PF::Indexed1, 1, 1);
  // Despite its name this is entry 1 of the test palette, red 19, green 242, blue 7. Using it
  // makes the nearest index in the Indexed1 case exactly 1.
  const RGBQUAD white = probe1.GetPalette()[1];
  const Case cases[] = {{PF::Indexed1, 1},
                        {PF::Grey8, 128},
                        {PF::GreyAlpha16, 128 | 0xFF00},
                        {PF::Bgra32, Bgr(white.rgbRed, white.rgbGreen, white.rgbBlue) | 0xFF000000u}};
  for (const Case& c : cases) {
    Image image = Make(c.format, 11, 2);
    const int r = c.format == PF::Grey8 || c.format == PF::GreyAlpha16 ? 128 : white.rgbRed;
    const int g = c.format == PF::Grey8 || c.format == PF::GreyAlpha16 ? 128 : white.rgbGreen;
    const int b = c.format == PF::Grey8 || c.format == PF::GreyAlpha16 ? 128 : white.rgbBlue;
    // Columns 3 to 9 of the upper row cross a byte boundary at 1 bit, so both partly covered bytes
    // must keep their other pixels. Formats with alpha are filled as opaque, hence the 0xFF in the
    // expected values.
    ASSERT_EQ(Code(FillRectWithColour(empty, image, RECT{3, 1, 10, 2}, r, g, b)), 0u);
    for (int row = 0; row < 2; ++row)
      for (int x = 0; x < 11; ++x)
        EXPECT_EQ(At(image, x, row), x >= 3 && x < 10 && row == 1 ? c.filled : 0u) << c.format << " " << x;
  }

  // A rectangle without area, or with top above bottom in value, is refused. One that reaches too
  // far, as above, is clipped.
  EXPECT_EQ(Code(FillRectWithColour(empty, destination, RECT{1, 1, 1, 2}, 0, 0, 0)), 101u);
  EXPECT_EQ(Code(FillRectWithColour(empty, destination, RECT{1, 2, 2, 1}, 0, 0, 0)), 101u);
  Image none;
  EXPECT_EQ(Code(FillRectWithColour(empty, none, RECT{0, 0, 1, 1}, 0, 0, 0)), 101u);
}

TEST_F(CompositingUtilitiesTest, SetAndFillWhereMaskIsZero)
{
  Image mask = Grey({{0, 9, 0}, {9, 0, 9}});
  Image nibbles = Make(PF::Indexed4, 3, 2);
  // Only the low four bits of 0x37 fit a nibble, so 7 is written where the mask is 0. The mask's
  // lower row is {9, 0, 9}, which is why the list starts with 0, 7, 0.
  ASSERT_EQ(Code(SetWhereMaskZero(nibbles, mask, 0x37)), 0u);
  EXPECT_EQ(Pixels(nibbles), (std::vector<std::uint32_t>{0, 7, 0, 7, 0, 7})); // bottom row first

  Image grey = Make(PF::Grey8, 3, 2);
  // On Grey8 the result is 70, the first of the three colour arguments, and not a luminance of all
  // three.
  ASSERT_EQ(Code(FillWhereMaskZero(grey, mask, 70, 80, 90)), 0u);
  EXPECT_EQ(Pixels(grey), (std::vector<std::uint32_t>{0, 70, 0, 70, 0, 70}));
  Image colour = Make(PF::Bgr24, 3, 2);
  ASSERT_EQ(Code(FillWhereMaskZero(colour, mask, 70, 80, 90)), 0u);
  EXPECT_EQ(At(colour, 1, 0), Bgr(70, 80, 90));
  EXPECT_EQ(At(colour, 0, 0), 0u);

  Image greyAlpha = Make(PF::GreyAlpha16, 3, 2);
  Image smallMask = Grey({{0, 0}});
  // Two-byte pixels are refused, and so is a mask whose size differs from the image's.
  EXPECT_EQ(Code(FillWhereMaskZero(greyAlpha, mask, 1, 2, 3)), 101u);
  EXPECT_EQ(Code(FillWhereMaskZero(grey, smallMask, 1, 2, 3)), 101u);
  EXPECT_EQ(Code(SetWhereMaskZero(nibbles, smallMask, 1)), 101u);
}

// ---------------------------------------------------------------------------
// Flattening and matte removal

TEST_F(CompositingUtilitiesTest, FlattenAndRemoveMatte)
{
  Image alpha = Grey({{0, 128, 255, 100}});
  auto colour = [] {
    Image image = Make(PF::Bgr24, 4, 1);
    for (int x = 0; x < 4; ++x)
      Put(image, x, 0, Bgr(200, 120, 40));
    return image;
  };
  // Applies f to each channel of the picture colour in blue, green, red order and packs the
  // results as At returns them.
  auto channels = [](int a, auto f) {
    const int c[3] = {40, 120, 200};
    std::uint32_t v = 0;
    for (int k = 0; k < 3; ++k)
      v |= static_cast<std::uint32_t>(f(c[k], a)) << (8 * k);
    return v;
  };

  Image overGrey = colour();
  ASSERT_EQ(Code(FlattenOverGrey(overGrey, alpha, 90)), 0u);
  for (int x = 0; x < 4; ++x) {
    const int a = static_cast<int>(At(alpha, x, 0));
    // At alpha 128 blue becomes P(127 * 90 + 40 * 128) = P(16550) = 65. Alpha 0 gives the plain
    // grey 90, and 255 keeps the colour.
    EXPECT_EQ(At(overGrey, x, 0),
              channels(a, [](int c, int weight) { return weight == 255 ? c : P((255 - weight) * 90 + c * weight); }));
  }

  Image overWhite = colour();
  ASSERT_EQ(Code(FlattenOverWhite(overWhite, alpha)), 0u);
  EXPECT_EQ(At(overWhite, 0, 0), Bgr(255, 255, 255));
  EXPECT_EQ(At(overWhite, 1, 0), channels(128, [](int c, int a) { return P(c * a + 255 * (255 - a)); }));
  EXPECT_EQ(At(overWhite, 2, 0), Bgr(200, 120, 40));

  // Taking a grey matte back off, held to 0..255.
  Image matte = colour();
  ASSERT_EQ(Code(RemoveGreyMatte(matte, alpha, 90)), 0u);
  EXPECT_EQ(At(matte, 0, 0), Bgr(200, 120, 40));
  // Undoes the blend by stretching the distance from the matte. Green 120 at alpha 128 gives 90 +
  // 30 * 255 / 128 = 149, and red 200 gives 90 + 219, held to 255. Alpha 0 would divide by zero,
  // so such a pixel must be left as it is, which is checked just before.
  auto unmatte = [](int c, int a) { return std::clamp(90 + (c - 90) * 255 / a, 0, 255); };
  EXPECT_EQ(At(matte, 1, 0), channels(128, unmatte));
  EXPECT_EQ(At(matte, 3, 0), channels(100, unmatte));
  EXPECT_EQ(At(matte, 3, 0) & 0xFF, 0u);           // 90 + (40 - 90) * 2.55 < 0
  EXPECT_EQ((At(matte, 3, 0) >> 16) & 0xFF, 255u); // 90 + 110 * 2.55 > 255

  // Other depths and sizes are refused, FlattenOverWhite included.
  Image bgra = Make(PF::Bgra32, 4, 1);
  Image shortAlpha = Grey({{0, 0}});
  Image grey = Grey({{1, 2, 3, 4}});
  EXPECT_EQ(Code(FlattenOverWhite(bgra, alpha)), 101u);
  EXPECT_EQ(Code(FlattenOverGrey(bgra, alpha, 0)), 101u);
  EXPECT_EQ(Code(RemoveGreyMatte(grey, shortAlpha, 0)), 101u);
  EXPECT_EQ(Code(FlattenOverGrey(grey, alpha, 0)), 0u);
}

TEST_F(CompositingUtilitiesTest, UnpremultiplyAndRemoveWhiteMatte)
{
  Image image = Make(PF::Bgra32, 3, 1);
  Put(image, 0, 0, Bgr(200, 100, 50) | (128u << 24));
  Put(image, 1, 0, Bgr(9, 9, 9)); // alpha 0: unchanged
  Put(image, 2, 0, Bgr(0, 200, 255) | (200u << 24));
  ASSERT_EQ(Code(UnpremultiplyByAlpha(image)), 0u);
  // Each channel is c * 255 / alpha, cut down to an integer and held to 255: 200 at alpha 128
  // would be 398, 100 becomes 199 and 50 becomes 99.
  EXPECT_EQ(At(image, 0, 0), Bgr(255, 100 * 255 / 128, 50 * 255 / 128) | (128u << 24));
  EXPECT_EQ(At(image, 1, 0), Bgr(9, 9, 9));
  EXPECT_EQ(At(image, 2, 0), Bgr(0, 255, 255) | (200u << 24));

  Image matte = Make(PF::GreyAlpha16, 3, 1);
  Put(matte, 0, 0, 200 | (128 << 8)); // e = 55 * 255 / 128 = 109
  Put(matte, 1, 0, 0 | (200 << 8));   // e = 325: black
  Put(matte, 2, 0, 77);               // alpha 0
  ASSERT_EQ(Code(RemoveWhiteMatte(matte)), 0u);
  // Works on the distance from white, e = (255 - grey) * 255 / alpha, and stores 255 - e, here
  // 146. Where e exceeds 255 the grey is held at 0, and the alpha byte is kept in each case.
  EXPECT_EQ(At(matte, 0, 0), static_cast<std::uint32_t>((255 - 109) | (128 << 8)));
  EXPECT_EQ(At(matte, 1, 0), 200u << 8);
  EXPECT_EQ(At(matte, 2, 0), 77u);

  Image colour = Make(PF::Bgr24, 1, 1);
  Image premultiplied = Make(PF::PremultipliedBgra32, 1, 1);
  EXPECT_EQ(Code(UnpremultiplyByAlpha(colour)), 101u);
  EXPECT_EQ(Code(RemoveWhiteMatte(premultiplied)), 101u);
  // The pixels are still 32-bit with alpha, but the image now shows a single channel. The function
  // needs whole pixels, so such a view is refused.
  ASSERT_EQ(Code(image.ViewChannel(kChannelAlpha, kViewReadWrite)), 0u);
  EXPECT_EQ(Code(UnpremultiplyByAlpha(image)), 101u);
}

// ---------------------------------------------------------------------------
// Bounds and trimming

TEST_F(CompositingUtilitiesTest, WordAndColumnScans)
{
  // Offset by one byte: the words need not be aligned.
  std::uint8_t buffer[1 + 9 * 4] = {};
  std::uint8_t* words = buffer + 1;
  EXPECT_FALSE(AnyWordNonZero(words, 9));
  // Nine words are two groups of four and one left over. This byte is the last of word 8, so a
  // count of 9 must see it and a count of 8 must not.
  words[8 * 4 + 3] = 1; // in the tail after two groups of four
  EXPECT_TRUE(AnyWordNonZero(words, 9));
  EXPECT_FALSE(AnyWordNonZero(words, 8));
  words[5 * 4] = 1; // inside the second group
  EXPECT_TRUE(AnyWordNonZero(words, 8));
  std::memset(buffer, 0xFF, sizeof buffer);
  EXPECT_FALSE(AnyWordNotAllOnes(words, 9));
  words[2] = 0xFE;
  EXPECT_TRUE(AnyWordNotAllOnes(words, 1));
  // Starting one word later skips the changed byte, which shows that the scan does not look before
  // its start.
  EXPECT_FALSE(AnyWordNotAllOnes(words + 4, 8));

  Image mask = Grey({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 5, 6, 0, 0}});
  EXPECT_EQ(FindFirstNonZeroByte(mask, 0, 3), 2);
  EXPECT_EQ(FindLastNonZeroByte(mask, 0, 3), 3);
  EXPECT_EQ(FindFirstNonZeroByte(mask, 0, 2), -1); // the rows above only
  // The result counts from the starting column, not from the image edge: content in column 2 is
  // reported as 1 when the scan starts at 1. The last argument is the number of rows scanned from
  // the top.
  EXPECT_EQ(FindFirstNonZeroByte(mask, 1, 3), 1);
  EXPECT_EQ(FindLastNonZeroByte(mask, 4, 3), -1); // columns 4 and 5 only
  Image full = Grey({{255, 255, 255, 255, 255}, {255, 255, 255, 0, 255}});
  EXPECT_EQ(FindFirstNotFullByte(full, 0, 2), 3);
  EXPECT_EQ(FindLastNotFullByte(full, 0, 2), 3);
  EXPECT_EQ(FindFirstNotFullByte(full, 4, 2), -1);
  // Column 3 minus the starting column 1 gives 2. The last-match scan uses the same relative
  // counting as the first-match one.
  EXPECT_EQ(FindLastNotFullByte(full, 1, 2), 2);
}

TEST_F(CompositingUtilitiesTest, ContentBoundsAreExactForEveryWidthAndColumn)
{
  // Widths 1..9 put the content in full groups of four and in the columns
  // past the last full group.
  for (int width = 1; width <= 9; ++width) {
    for (int x = 0; x < width; ++x) {
      Image mask = Make(PF::Grey8, width, 3);
      // One pixel with the smallest nonzero value is set in the middle row, so the exact bounds
      // are known for each position: x to x + 1, and 1 to 2.
      Put(mask, x, 1, 1);
      RECT bounds{};
      bool changed = false;
      ASSERT_EQ(Code(FindContentBounds(mask, &bounds, &changed)), 0u);
      EXPECT_EQ(bounds.left, x) << width;
      EXPECT_EQ(bounds.right, x + 1) << width;
      EXPECT_EQ(bounds.top, 1);
      EXPECT_EQ(bounds.bottom, 2);
      EXPECT_TRUE(changed);
    }
  }

  // Content in the last width mod 4 columns only.
  Image tail = Make(PF::Grey8, 10, 6);
  Put(tail, 8, 3, 7); // top-based row 2
  Put(tail, 9, 1, 7); // top-based row 4
  RECT bounds{};
  bool changed = false;
  // Bounds count rows from the top, while Put counts from the bottom. Row 3 of 6 is top row 2 and
  // row 1 is top row 4, so top is 2 and the exclusive bottom is 5.
  ASSERT_EQ(Code(FindContentBounds(tail, &bounds, &changed)), 0u);
  EXPECT_EQ(bounds.left, 8);
  EXPECT_EQ(bounds.top, 2);
  EXPECT_EQ(bounds.right, 10);
  EXPECT_EQ(bounds.bottom, 5);

  // Moved by the image's origin.
  tail.OffsetBounds(5, 7);
  // The origin is added to all four sides, so the rectangle is in the image's own coordinates, no
  // longer in pixel offsets: 8 + 5 = 13 and 2 + 7 = 9.
  ASSERT_EQ(Code(FindContentBounds(tail, &bounds, &changed)), 0u);
  EXPECT_EQ(bounds.left, 13);
  EXPECT_EQ(bounds.top, 9);
  EXPECT_EQ(bounds.right, 15);
  EXPECT_EQ(bounds.bottom, 12);
}

TEST_F(CompositingUtilitiesTest, ContentBoundsOfEmptyAndFullMasks)
{
  // Starting from nonzero values shows that an empty mask writes zeros and does not just leave the
  // rectangle untouched.
  RECT bounds{1, 1, 1, 1};
  bool changed = false;
  Image zeros = Make(PF::Grey8, 7, 3);
  ASSERT_EQ(Code(FindContentBounds(zeros, &bounds, &changed)), 0u);
  EXPECT_EQ(bounds.left | bounds.top | bounds.right | bounds.bottom, 0);
  EXPECT_TRUE(changed);
  // This search looks for bytes other than 255, so in a mask of zeros each pixel counts. The
  // bounds are the whole image, and changed is false because there is nothing to cut off.
  ASSERT_EQ(Code(FindOpaqueBounds(zeros, &bounds, &changed)), 0u);
  EXPECT_EQ(bounds.right, 7);
  EXPECT_EQ(bounds.bottom, 3);
  EXPECT_FALSE(changed);

  Image opaque = Grey({{255, 255, 255, 255, 255}, {255, 254, 255, 255, 255}});
  ASSERT_EQ(Code(FindContentBounds(opaque, &bounds, &changed)), 0u);
  EXPECT_FALSE(changed);
  // Only the byte 254 is not full, at column 1 of the second row from the top, which leaves a
  // rectangle of one pixel.
  ASSERT_EQ(Code(FindOpaqueBounds(opaque, &bounds, &changed)), 0u);
  EXPECT_EQ(bounds.left, 1);
  EXPECT_EQ(bounds.top, 1);
  EXPECT_EQ(bounds.right, 2);
  EXPECT_EQ(bounds.bottom, 2);
  EXPECT_TRUE(changed);

  Image colour = Make(PF::Bgr24, 2, 2);
  EXPECT_EQ(Code(FindContentBounds(colour, &bounds, &changed)), 101u);
  EXPECT_EQ(Code(FindContentBounds(zeros, nullptr, &changed)), 101u);
  EXPECT_EQ(Code(FindOpaqueBounds(zeros, &bounds, nullptr)), 101u);
}

TEST_F(CompositingUtilitiesTest, TrimToContentCropsMaskAndCompanion)
{
  for (const bool trimWhite : {false, true}) {
    // With trimWhite the background to cut away is 255 and not 0. The two marks have value 9,
    // which counts as content in both modes.
    const std::uint8_t background = trimWhite ? 255 : 0;
    Image mask = Make(PF::Grey8, 8, 6);
    for (int row = 0; row < 6; ++row)
      for (int x = 0; x < 8; ++x)
        Put(mask, x, row, background);
    Put(mask, 2, 4, 9); // top-based (2, 1)
    Put(mask, 5, 2, 9); // top-based (5, 3)
    Image companion = Make(PF::Bgr24, 8, 6);
    FillPattern(companion);
    Image original;
    ASSERT_EQ(Code(original.CopyFrom(companion)), 0u);

    RECT bounds{};
    bool changed = false;
    // The marks at (2, 1) and (5, 3), counted from the top, span columns 2 to 5 and rows 1 to 3.
    // Both images must be cut to the same 4 x 3 area so that they still line up.
    ASSERT_EQ(Code(TrimToContent(companion, mask, &bounds, &changed, false, trimWhite)), 0u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(bounds.left, 2);
    EXPECT_EQ(bounds.top, 1);
    EXPECT_EQ(bounds.right, 6);
    EXPECT_EQ(bounds.bottom, 4);
    ASSERT_EQ(mask.GetWidth(), 4);
    ASSERT_EQ(mask.GetHeight(), 3);
    ASSERT_EQ(companion.GetWidth(), 4);
    ASSERT_EQ(companion.GetHeight(), 3);
    EXPECT_EQ(At(mask, 0, 2), 9u);
    EXPECT_EQ(At(mask, 3, 0), 9u);
    // Background inside the bounds is kept: trimming removes the border only.
    EXPECT_EQ(At(mask, 1, 1), background);
    // The crop's bottom row is the original's row 2 from the bottom.
    for (int row = 0; row < 3; ++row)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(At(companion, x, row), At(original, x + 2, row + 2)) << x << "," << row;
  }
}

TEST_F(CompositingUtilitiesTest, TrimToContentOfEmptyFullAndMismatchedMasks)
{
  RECT bounds{};
  bool changed = false;
  Image companion = Make(PF::Bgr24, 4, 3);
  Image mask = Make(PF::Grey8, 4, 3);
  // The mask has no content. With the fifth argument false both images are left alone and changed
  // stays false; the same call with true releases the pixels of both.
  ASSERT_EQ(Code(TrimToContent(companion, mask, &bounds, &changed, false, false)), 0u);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(mask.HasPixels());
  EXPECT_TRUE(companion.HasPixels());
  ASSERT_EQ(Code(TrimToContent(companion, mask, &bounds, &changed, true, false)), 0u);
  EXPECT_TRUE(changed);
  EXPECT_FALSE(mask.HasPixels());
  EXPECT_FALSE(companion.HasPixels());

  Image full = Grey({{1, 1}, {1, 1}});
  Image none;
  // The companion may be empty, in which case the mask is handled alone. Here all bytes are
  // content, so nothing is cut even though the flag for empty masks is set.
  ASSERT_EQ(Code(TrimToContent(none, full, &bounds, &changed, true, false)), 0u);
  EXPECT_FALSE(changed);
  EXPECT_EQ(full.GetWidth(), 2);

  // A companion that cannot be cropped alike: the failure comes back and
  // neither image is replaced.
  Image partial = Grey({{0, 1, 0}, {0, 0, 0}});
  Image narrow = Make(PF::Bgr24, 1, 2);
  // The mask's content is in column 1, but the companion has only column 0, so its crop is
  // refused. For neither image to be replaced, the mask's new pixels must not be stored before the
  // companion's crop has succeeded.
  EXPECT_EQ(Code(TrimToContent(narrow, partial, &bounds, &changed, false, false)), 101u);
  EXPECT_EQ(partial.GetWidth(), 3);
  EXPECT_EQ(narrow.GetWidth(), 1);

  EXPECT_EQ(Code(TrimToContent(companion, none, &bounds, &changed, false, false)), 101u);
  EXPECT_EQ(Code(TrimToContent(companion, full, nullptr, &changed, false, false)), 101u);
}

// ---------------------------------------------------------------------------
// Other

TEST_F(CompositingUtilitiesTest, BleedTakesTheFirstOpaquePixelRingByRing)
{
  // The same level goes into all three colour channels, so a result shows at once which pixel the
  // colour came from.
  auto pixel = [](int grey, int alpha) { return Bgr(grey, grey, grey) | (static_cast<std::uint32_t>(alpha) << 24); };
  // Alphas 203 and 204 lie on either side of the limit: 204 can give its colour, while 203 only
  // receives. The centre (2, 2) has no giver at distance 1 and several at distance 2, so the order
  // of the search decides its colour.
  auto scene = [&] {
    Image image = Make(PF::Bgra32, 5, 5);
    Put(image, 2, 2, pixel(1, 100)); // the soft centre
    Put(image, 4, 2, pixel(9, 255)); // ring 2, right column
    Put(image, 0, 0, pixel(7, 204)); // ring 2, left column's lowest corner
    Put(image, 1, 2, pixel(3, 0));   // transparent, next to nothing opaque
    Put(image, 3, 3, pixel(4, 203)); // soft, beside ring 1 of the right pixel
    return image;
  };

  Image image = scene();
  const auto before = Pixels(image);
  // Distance 0 means no neighbour is looked at, so the image must stay identical.
  ASSERT_EQ(Code(BleedOpaqueColour(image, 0)), 0u);
  EXPECT_EQ(Pixels(image), before);
  ASSERT_EQ(Code(BleedOpaqueColour(image, 1)), 0u);
  EXPECT_EQ(At(image, 2, 2), pixel(1, 100)); // nothing within distance 1
  // The pixel takes the colour 9 and keeps alpha 203, so it still does not count as opaque.
  EXPECT_EQ(At(image, 3, 3), pixel(9, 203)); // (4, 2) touches it

  // The left column is read before the right column; alpha stays.
  image = scene();
  ASSERT_EQ(Code(BleedOpaqueColour(image, 2)), 0u);
  EXPECT_EQ(At(image, 2, 2), pixel(7, 100));
  // A fully transparent pixel is not repainted, although the opaque (0, 0) lies within distance 2
  // of it.
  EXPECT_EQ(At(image, 1, 2), pixel(3, 0));
  EXPECT_EQ(At(image, 4, 2), pixel(9, 255));
  EXPECT_EQ(At(image, 0, 0), pixel(7, 204));

  // The upper row is read before the left column.
  image = scene();
  // This giver is on the upper row of ring 2 around the centre, while 7 sits in the left column
  // and 9 in the right one. All three are equally far away, so the answer 5 fixes the order.
  Put(image, 3, 4, pixel(5, 250));
  ASSERT_EQ(Code(BleedOpaqueColour(image, 2)), 0u);
  EXPECT_EQ(At(image, 2, 2), pixel(5, 100));

  Image greyAlpha = Make(PF::GreyAlpha16, 3, 1);
  Put(greyAlpha, 0, 0, 0x0A | (50 << 8));
  Put(greyAlpha, 2, 0, 0xEE | (204 << 8));
  // A distance far beyond the three columns must be held to the image. The giver at alpha 204 is
  // two columns away, and only the grey byte is taken over.
  ASSERT_EQ(Code(BleedOpaqueColour(greyAlpha, 1000)), 0u);
  EXPECT_EQ(At(greyAlpha, 0, 0), static_cast<std::uint32_t>(0xEE | (50 << 8)));

  Image colour = Make(PF::Bgr24, 2, 2);
  EXPECT_EQ(Code(BleedOpaqueColour(colour, 1)), 101u);
}

// An 8-bit bitmap block, filled from rows given top row first.
SharedGlobalHandle Block(const std::vector<Bytes>& rows)
{
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows[0].size());
  SharedGlobalHandle block;
  EXPECT_EQ(Code(CreateDibBlock(&block, width, height, 8, true, nullptr, nullptr, 0)), 0u);
  // The view writes into the block's own memory, so the pixels remain in the block after the view
  // is gone. That is how a test can fill a block with Put.
  Image view;
  EXPECT_EQ(Code(view.AttachDib(block, WholeRect, 0, 0, PF::None)), 0u);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      Put(view, x, height - 1 - y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
  return block;
}

std::vector<Bytes> BlockRows(const SharedGlobalHandle& block)
{
  // Reads the block through a fresh view and returns rows from the top, the order Block takes, so
  // expected pictures can be written in the same form.
  Image view;
  EXPECT_EQ(Code(view.AttachDib(block, WholeRect, 0, 0, PF::None)), 0u);
  std::vector<Bytes> rows;
  for (int y = 0; y < view.GetHeight(); ++y) {
    rows.emplace_back();
    for (int x = 0; x < view.GetWidth(); ++x)
      rows.back().push_back(static_cast<std::uint8_t>(At(view, x, view.GetHeight() - 1 - y)));
  }
  return rows;
}

TEST_F(CompositingUtilitiesTest, PatternFillDib)
{
  // Pattern stored rows from the bottom: row 0 is {1, 2, 3}, row 1 {4, 5, 6}.
  const SharedGlobalHandle pattern = Block({{4, 5, 6}, {1, 2, 3}});

  // The lowest row takes stored row (3 - 1) mod 2 = 0, each row up one stored
  // row lower; a negative origin column -1 starts at pattern column 2.
  SharedGlobalHandle target = Block({{1, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}});
  // The target is its own mask: pixels that are 0 stay 0, as in the middle row, and the others
  // take the pattern. In the bottom row the pattern columns run 2, 0, 1, 2, which gives 3, 1, 2,
  // 3.
  ASSERT_EQ(Code(PatternFillDib(target, RECT{0, 0, 4, 3}, RECT{-1, 0, 0, 3}, pattern)), 0u);
  EXPECT_EQ(BlockRows(target), (std::vector<Bytes>{{3, 1, 2, 3}, {6, 0, 5, 6}, {3, 1, 2, 3}}));

  // A rectangle reaching past the bitmap is clipped; the pattern keeps its
  // place relative to the rectangle.
  target = Block({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
  // Columns 2 and 3 take pattern columns 0 and 1, because counting starts at the rectangle's left
  // edge and not at the bitmap's.
  ASSERT_EQ(Code(PatternFillDib(target, RECT{2, -4, 9, 9}, RECT{0, 0, 0, 1}, pattern)), 0u);
  EXPECT_EQ(BlockRows(target), (std::vector<Bytes>{{1, 1, 1, 2}, {1, 1, 4, 5}, {1, 1, 1, 2}}));

  SharedGlobalHandle colour;
  ASSERT_EQ(Code(CreateDibBlock(&colour, 2, 2, 24, false, nullptr, nullptr, 0)), 0u);
  // Target and pattern must both be 8-bit, so the 24-bit block is refused in either role, and an
  // empty handle is refused as well.
  EXPECT_EQ(Code(PatternFillDib(colour, RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, pattern)), 101u);
  EXPECT_EQ(Code(PatternFillDib(target, RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, colour)), 101u);
  EXPECT_EQ(Code(PatternFillDib(SharedGlobalHandle(), RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, pattern)), 101u);
  EXPECT_EQ(Code(SucceedWithoutWork()), 0u);
}

// The product table moves when the library restarts; every call must use
// the table that is there now (a remembered pointer reads freed memory, which
// the sanitizer build reports), and none may be used while it is gone.
TEST_F(CompositingUtilitiesTest, RestartingTheLibraryBeforeASecondUse)
{
  // Builds its images anew on each call, so the calls before and after the restart differ only in
  // the state of the library.
  auto multiply = [] {
    Image first = Grey({{128, 200, 255, 0}});
    Image second = Grey({{128, 100, 77, 99}});
    EXPECT_EQ(Code(MultiplyGrey8Images(first, second)), 0u);
    return Pixels(second);
  };
  auto paint = [] {
    Image image = Make(PF::Bgr24, 2, 1);
    Image mask = Grey({{128, 255}});
    EXPECT_EQ(Code(PaintColourThroughMask(image, mask, 200, 100, 50, 0, 0, false, 200)), 0u);
    return Pixels(image);
  };
  const std::vector<std::uint32_t> product = {static_cast<std::uint32_t>(P(128 * 128)),
                                              static_cast<std::uint32_t>(P(200 * 100)), 77u, 0u};
  // Mask 128 at opacity 200 weighs P(25600) = 100. The new image is black, so only the paint
  // counts: red P(200 * 100) = 78, green 39 and blue 20.
  const int w = P(200 * 128);
  const std::vector<std::uint32_t> painted = {Bgr(P(200 * w), P(100 * w), P(50 * w)),
                                              Bgr(P(200 * P(200 * 255)), P(100 * P(200 * 255)), P(50 * P(200 * 255)))};
  // The first use comes before the shutdown on purpose: it gives the functions the chance to
  // remember a table address that the restart makes stale.
  EXPECT_EQ(multiply(), product);
  EXPECT_EQ(paint(), painted);

  ShutdownImagingLibrary();
  Image first = Grey({{128}});
  Image second = Grey({{128}});
  EXPECT_EQ(Code(MultiplyGrey8Images(first, second)), 110u);
  // The multiply must notice the missing table before it writes, so the second image still holds
  // 128. Creating the two images works without the tables.
  EXPECT_EQ(At(second, 0, 0), 128u);

  // Bringing the library back within the test allows the second round of the same calls, whose
  // results must equal those of the first.
  ASSERT_EQ(InitImagingLibrary(), 0);
  EXPECT_EQ(multiply(), product);
  EXPECT_EQ(paint(), painted);
}

} // namespace
