// Every writer, every pixel format: what a writer takes comes back through the
// loading dispatcher as the same picture, pixel for pixel (JPEG within its
// loss), and what it cannot carry it refuses before a file is made.
#include "imaging/core/BmpFile.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngFile.h"
#include "imaging/core/TiffFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/TempFolder.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using PF = PixelFormat;
using imaging_test::ThrownCode;

// Each test picture is built in memory in one of nine pixel formats, saved by one of four writers,
// loaded again and compared. Picture fills the rows from ColourAt, AlphaAt and PaletteFor, so the
// expected content depends only on format and position. SeenStraight turns both the original and
// the loaded image into straight B, G, R, alpha bytes, which lets files that come back in another
// format be compared directly. JPEG results are compared with those bytes laid onto white by
// OntoWhite, within a tolerance. The pixel engine has to be initialised before any of this runs,
// which the fixture does.
constexpr int kWidth = 16;
constexpr int kHeight = 12;

// Smooth pictures, so that JPEG's loss stays small, with alpha running from 0
// to 255 and one faint pixel whose colour a premultiplying reader destroys:
// (33, 33, 255) at alpha 7.
int AlphaAt(int x, int y)
{
  // The clamp is needed at both ends: (0, 0) gives -8 and becomes 0, while (15, 11) gives 320 and
  // becomes 255.
  return std::clamp(16 * x + 8 * y - 8, 0, 255);
}

std::array<int, 4> ColourAt(int x, int y, bool alpha) // B, G, R, alpha
{
  if (alpha && x == 1 && y == 0)
    return {255, 33, 33, 7};
  // No clamp is needed at 16 by 12: blue peaks at 220, green at 195, and red falls no lower than
  // 66. A larger picture could leave the byte range.
  return {40 + 12 * x, 30 + 15 * y, 230 - 8 * x - 4 * y, AlphaAt(x, y)};
}

// Divides c * a by 255 with rounding, using shifts only. For the faint pixel at alpha 7, 255
// becomes 7 and 33 becomes 1; scaling that 1 back up gives about 36, so the original 33 is lost.
std::uint8_t Premultiplied(int c, int a)
{
  const int t = c * a;
  return static_cast<std::uint8_t>((t + (t >> 8) + 128) >> 8);
}

std::vector<RGBQUAD> PaletteFor(std::int32_t format)
{
  if (format == PF::Indexed1)
    return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  const int count = format == PF::Indexed4 ? 16 : 256;
  std::vector<RGBQUAD> palette(count);
  for (int i = 0; i < count; ++i) {
    // Spreads the entries evenly from 0 to 255: steps of 17 for 16 colours, steps of 1 for 256.
    // Blue differs in every entry, so a wrong index shows up as a wrong colour.
    const int v = i * 255 / (count - 1);
    palette[i] = RGBQUAD{static_cast<BYTE>(v), static_cast<BYTE>(255 - v / 2), static_cast<BYTE>(64 + v / 2), 0};
  }
  return palette;
}

Image Picture(std::int32_t format)
{
  const std::vector<RGBQUAD> palette = PF::IsIndexed(format) ? PaletteFor(format) : std::vector<RGBQUAD>{};
  Image image;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(image
                .Create(kWidth, kHeight, format, nullptr, palette.empty() ? nullptr : palette.data(),
                        static_cast<int>(palette.size()))
                .GetCode(),
            0u);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = nullptr;
    EXPECT_EQ(image.LockRow(&row, y, 0, -1).GetCode(), 0u);
    for (int x = 0; x < kWidth; ++x) {
      const std::array<int, 4> c = ColourAt(x, y, PF::HasAlpha(format));
      // Reaches exactly 255 at the last pixel (20 + 180 + 55), so a larger picture would wrap
      // around.
      const auto grey = static_cast<std::uint8_t>(20 + 12 * x + 5 * y);
      const auto alpha = static_cast<std::uint8_t>(c[3]);
      // Indices follow the picture's columns; the edge of the two-colour
      // picture falls between two JPEG blocks.
      const int index = format == PF::Indexed1 ? (x >= 8) : format == PF::Indexed4 ? x : 16 * x + y;
      switch (format) {
      case PF::Grey8:
        row[x] = grey;
        break;
      case PF::GreyAlpha16:
        row[2 * x] = grey;
        row[2 * x + 1] = alpha;
        break;
      case PF::Bgr24:
      case PF::Bgra32:
      case PF::PremultipliedBgra32: {
        const int bytes = format == PF::Bgr24 ? 3 : 4;
        for (int i = 0; i < bytes; ++i)
          row[bytes * x + i] = static_cast<std::uint8_t>(c[i]);
        if (format == PF::PremultipliedBgra32)
          for (int i = 0; i < 3; ++i)
            row[4 * x + i] = Premultiplied(c[i], c[3]);
        break;
      }
      case PF::Indexed1:
        // Only set bits are written, leftmost pixel in the highest bit, so the zero pixels rely on
        // the row starting out cleared. Pixel 9 sets 0x40 in byte 1.
        if (index)
          row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
        break;
      case PF::Indexed4:
        // The even pixel writes the high half and clears the low one, then the odd pixel fills the
        // low half, so x must run left to right. Pixels 4 and 5 give 0x40, then 0x45.
        row[x / 2] = static_cast<std::uint8_t>(x % 2 ? (row[x / 2] & 0xF0) | index : index << 4);
        break;
      case PF::Indexed8:
        row[x] = static_cast<std::uint8_t>(index);
        break;
      case PF::IndexedAlpha16:
        row[2 * x] = static_cast<std::uint8_t>(index);
        row[2 * x + 1] = alpha;
        break;
      default:
        ADD_FAILURE() << "no picture for format " << format;
      }
    }
    image.UnlockRow(y);
  }
  return image;
}

// B, G, R, alpha of every pixel as the image shows it in straight colour.
std::vector<std::uint8_t> SeenStraight(const Image& image)
{
  // The view is changed on a copy, so the caller's image keeps the format that the test checks
  // after saving.
  Image seen(image);
  EXPECT_TRUE(seen.HasPixels());
  if (seen.GetViewFormat() != PF::Bgra32) {
    EXPECT_EQ(seen.ViewAsFormat(PF::Bgra32, kViewReadOnly).GetCode(), 0u) << seen.GetViewFormat();
  }
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < seen.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    EXPECT_EQ(seen.LockRow(&row, y, 0, -1).GetCode(), 0u);
    // A row that could not be locked is left out, which makes the result shorter instead of
    // reading through a null pointer.
    if (row)
      pixels.insert(pixels.end(), row, row + 4 * static_cast<std::size_t>(seen.GetWidth()));
    seen.UnlockRow(y);
  }
  return pixels;
}

// The straight pixels laid onto white, as the JPEG writer does.
std::vector<std::uint8_t> OntoWhite(std::vector<std::uint8_t> pixels)
{
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const int a = pixels[i + 3];
    // Adding 127 rounds the division to nearest. At alpha 7 a channel of 33 becomes 249. Alpha is
    // read before it is overwritten with 255.
    for (int c = 0; c < 3; ++c)
      pixels[i + c] = static_cast<std::uint8_t>((pixels[i + c] * a + 255 * (255 - a) + 127) / 255);
    pixels[i + 3] = 255;
  }
  return pixels;
}

enum class Kind { Bmp, Tiff, Png, Jpeg };

// Serves as the file extension as well as the trace text. A new Kind without its own case would be
// called JPEG.
const char* NameOf(Kind kind)
{
  switch (kind) {
  case Kind::Bmp:
    return "BMP";
  case Kind::Tiff:
    return "TIFF";
  case Kind::Png:
    return "PNG";
  default:
    return "JPEG";
  }
}

// The code of the save; a writer that throws its refusal gives the thrown code.
std::uint32_t Save(Kind kind, const std::string& path, Image& image)
{
  std::uint32_t code = 0;
  const std::uint32_t thrown = ThrownCode([&] {
    switch (kind) {
    case Kind::Bmp:
      code = SaveBmpFile(nullptr, path.c_str(), image, kBmpCompressionNone, kBmpTypeWindows).GetCode();
      break;
    case Kind::Tiff:
      code = SaveTiffFile(nullptr, path.c_str(), image, nullptr).GetCode();
      break;
    case Kind::Png:
      code = SavePngFile(nullptr, path.c_str(), image, false).GetCode();
      break;
    case Kind::Jpeg: {
      JpegOptions options;
      options.quality = 100;
      code = SaveJpegFile(nullptr, path.c_str(), image, &options).GetCode();
      break;
    }
    }
  });
  // When a writer throws, code still holds 0, so the thrown value has to win or the refusal would
  // look like success.
  return thrown ? thrown : code;
}

// The assertion in SetUp keeps a test body from running when the library fails to start.
class WritersRoundTrip : public ::testing::Test {
protected:
  // The JPEG writer lays alpha onto white through the pixel engine.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

TEST_F(WritersRoundTrip, EveryFormatComesBackAsTheSamePictureOrIsRefused)
{
  // Shares the columns with real formats, so it must differ from every format value listed.
  constexpr std::int32_t kRefused = -100;
  struct Case {
    std::int32_t format;
    // What each writer's file reads back as, or kRefused (101, no file).
    std::int32_t bmp, tiff, png, jpeg;
  };
  const Case cases[] = {
      {PF::Grey8, PF::Grey8, PF::Grey8, PF::Grey8, PF::Grey8},
      {PF::GreyAlpha16, PF::Bgra32, PF::GreyAlpha16, PF::GreyAlpha16, PF::Grey8},
      {PF::Bgr24, PF::Bgr24, PF::Bgr24, PF::Bgr24, PF::Bgr24},
      {PF::Bgra32, PF::Bgra32, PF::Bgra32, PF::Bgra32, PF::Bgr24},
      {PF::PremultipliedBgra32, PF::Bgra32, kRefused, kRefused, PF::Bgr24},
      {PF::Indexed1, PF::Indexed1, PF::Indexed1, PF::Indexed1, PF::Bgr24},
      {PF::Indexed4, PF::Indexed4, PF::Indexed4, PF::Indexed4, PF::Bgr24},
      {PF::Indexed8, PF::Indexed8, PF::Indexed8, PF::Indexed8, PF::Bgr24},
      {PF::IndexedAlpha16, PF::Bgra32, kRefused, kRefused, PF::Bgr24},
  };
  test_support::TempFolder folder("writers");
  for (const Case& c : cases) {
    for (Kind kind : {Kind::Bmp, Kind::Tiff, Kind::Png, Kind::Jpeg}) {
      const std::int32_t expected = kind == Kind::Bmp    ? c.bmp
                                    : kind == Kind::Tiff ? c.tiff
                                    : kind == Kind::Png  ? c.png
                                                         : c.jpeg;
      SCOPED_TRACE(testing::Message() << NameOf(kind) << ", format " << c.format);
      // Built afresh for each writer, so a change made by one cannot affect the next.
      Image picture = Picture(c.format);
      const std::vector<std::uint8_t> before = SeenStraight(picture);
      // Format and writer together make each path unique; otherwise an earlier file could upset
      // the check that a refusal leaves none.
      const std::string path = folder.File("picture-" + std::to_string(c.format) + "." + NameOf(kind));
      const std::uint32_t code = Save(kind, path, picture);
      if (expected == kRefused) {
        EXPECT_EQ(code, 101u);
        EXPECT_FALSE(std::filesystem::exists(path));
        continue;
      }
      ASSERT_EQ(code, 0u);
      // The writer changed nothing of the picture it was given.
      EXPECT_EQ(picture.GetViewFormat(), c.format);
      EXPECT_EQ(SeenStraight(picture), before);

      Image back;
      ImageFileInfo info;
      ASSERT_EQ(LoadImageFile(nullptr, path, back, &info, false, 0), 0);
      EXPECT_EQ(back.GetViewFormat(), expected);
      ASSERT_EQ(back.GetWidth(), kWidth);
      ASSERT_EQ(back.GetHeight(), kHeight);
      const std::vector<std::uint8_t> after = SeenStraight(back);
      // Guards the loops below, which index after by positions taken from before.
      ASSERT_EQ(after.size(), before.size());
      if (kind != Kind::Jpeg) {
        // All four bytes must match, so colour under zero alpha has to survive too, as at (0, 0)
        // with B 40, G 30, R 230.
        for (std::size_t i = 0; i < before.size(); i += 4)
          ASSERT_TRUE(std::equal(before.begin() + i, before.begin() + i + 4, after.begin() + i))
              << "pixel (" << i / 4 % kWidth << ", " << i / 4 / kWidth << "): B G R A " << int{before[i]} << " "
              << int{before[i + 1]} << " " << int{before[i + 2]} << " " << int{before[i + 3]} << " came back as "
              << int{after[i]} << " " << int{after[i + 1]} << " " << int{after[i + 2]} << " " << int{after[i + 3]};
      } else {
        // Grey files keep the luminance of what was laid onto white.
        const std::vector<std::uint8_t> flat = OntoWhite(before);
        const bool grey = expected == PF::Grey8;
        int worst = 0;
        for (std::size_t i = 0; i < flat.size(); i += 4) {
          if (grey) {
            // The weights add up to 256, so a pixel with three equal channels keeps its exact
            // value: white gives (65280 + 128) >> 8 = 255.
            const int luminance = (77 * flat[i + 2] + 151 * flat[i + 1] + 28 * flat[i] + 128) >> 8;
            worst = std::max(worst, std::abs(after[i] - luminance));
          } else {
            for (int ch = 0; ch < 3; ++ch)
              worst = std::max(worst, std::abs(after[i + ch] - flat[i + ch]));
          }
          EXPECT_EQ(after[i + 3], 255);
        }
        // The limit applies to the single worst channel of the whole picture, not to an average.
        EXPECT_LE(worst, 20) << "JPEG's largest difference";
      }
    }
  }
}

} // namespace
