/*
 * Exercises loading picture files and embedded resources into Image objects, with real files
 * written to a temporary folder. A test typically builds a small picture with MakeImage, saves it
 * through the fixture as PNG, BMP or JPEG, or writes raw bytes, then loads it back whole or as a
 * thumbnail. The record passed along is often pre-filled with markers, so a test can tell which
 * fields a load wrote and which it left alone. Failures arrive in two ways, as a returned code or
 * as a thrown exception, and the tests pin down which one applies where. The resource tests
 * register bytes under an id first and unregister them at the end.
 */
#include "imaging/core/ImageFile.h"

#include "imaging/core/BmpFile.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/DibHeaders.h"
#include "platform/base/ResourceTable.h"
#include "tests/TempFolder.h"
#include "tests/imaging/DamagedPictureFiles.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using imaging_test::FileBytes;
using imaging_test::Row;
using imaging_test::ThrownCode;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;
using PixelFill = std::function<void(std::uint8_t* pixel, int x, int y)>;

// An image of the format whose bytes `fill` writes, pixel by pixel.
Image MakeImage(std::int32_t format, int width, int height, const PixelFill& fill)
{
  Image image;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // be used in a function that returns an Image.
  EXPECT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  // Whole bytes only: a 1- or 4-bit format would give 0 here, and each fill of a row would land on
  // its first byte.
  const int bytesPerPixel = PF::GetBitsPerPixel(format) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = Row(image, y);
    for (int x = 0; x < width; ++x)
      fill(row + x * bytesPerPixel, x, y);
  }
  return image;
}

// Writes three bytes that encode the position, so a shifted or swapped pixel shows up in a
// comparison. The cast wraps at 256: x = 300 is stored as 44.
void Gradient(std::uint8_t* p, int x, int y)
{
  p[0] = static_cast<std::uint8_t>(x);
  p[1] = static_cast<std::uint8_t>(y);
  p[2] = 0x80;
}

// A record whose every field a loader might write holds a marker.
ImageFileInfo MarkedInfo()
{
  // No successful load of these pictures gives -7 as a width, height or format, so finding it
  // afterwards means that the loader did not touch the field.
  ImageFileInfo info;
  info.width = -7;
  info.height = -7;
  info.formatCode = -7;
  info.pixelFormat = -7;
  info.fileAttributes.sizeLow = 0xDEAD;
  return info;
}

// Fixture that gives a test its own temporary folder. gtest constructs a new fixture object per
// test, so folder_ is not shared and file names may repeat between tests.
class ImageFileTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no loader runs on a library that
  // did not start. It runs before each test of the fixture, hence repeated initialisation has to
  // return 0 as well.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }

  std::string PathOf(const char* name) const { return folder_.File(name); }

  // The three save helpers return the full path so that a test can save and load in one
  // expression. A failed save is recorded but does not stop the test; the load that follows then
  // fails too.
  std::string SavePng(const char* name, Image& image)
  {
    const std::string path = PathOf(name);
    EXPECT_EQ(SavePngFile(nullptr, path.c_str(), image, false).GetCode(), 0u);
    return path;
  }
  std::string SaveBmp(const char* name, Image& image)
  {
    const std::string path = PathOf(name);
    EXPECT_EQ(SaveBmpFile(nullptr, path.c_str(), image, kBmpCompressionNone, kBmpTypeWindows).GetCode(), 0u);
    return path;
  }
  std::string SaveJpeg(const char* name, Image& image)
  {
    const std::string path = PathOf(name);
    EXPECT_EQ(SaveJpegFile(nullptr, path.c_str(), image, nullptr).GetCode(), 0u);
    return path;
  }
  std::string WriteBytes(const char* name, const Bytes& bytes) { return folder_.Put(name, bytes); }

  test_support::TempFolder folder_{"imagefile"};
};

// --- Dispatch by content -------------------------------------------------------

TEST_F(ImageFileTest, PngNamedJpgIsReadByThePngReaderAndFillsTheRecord)
{
  Image source = MakeImage(PF::Bgr24, 5, 3, Gradient);
  const std::string path = PathOf("picture.jpg");
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), source, false).GetCode(), 0u);

  Image loaded;
  ImageFileInfo info = MarkedInfo();
  ASSERT_EQ(LoadImageFile(nullptr, path, loaded, &info, false, 0), 0);
  EXPECT_EQ(info.formatCode, 39);
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(info.pixelFormat, PF::Bgr24);
  // The attributes come from the file on disk, so the marker 0xDEAD must have given way to the
  // real byte count.
  EXPECT_EQ(info.fileAttributes.sizeLow, fs::file_size(path));
  EXPECT_EQ(info.sections, nullptr);
  // Lossless, so every byte must have come through the PNG reader.
  ASSERT_EQ(loaded.GetViewFormat(), PF::Bgr24);
  // 15 is 5 pixels of 3 bytes. The row is padded to 16, and the padding byte is left out because
  // its content is not part of the picture.
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(Row(loaded, y), Row(source, y), 15), 0) << "row " << y;
}

TEST_F(ImageFileTest, EachReadableFormatLoadsWholeAndAsThumbnail)
{
  Image source = MakeImage(PF::Bgr24, 40, 20, Gradient);
  // The extensions contradict the contents on purpose: PNG data is called .bmp, BMP data .png and
  // JPEG data .tif. A loader that went by the name would report another code than the one at the
  // same index in codes.
  const std::string files[] = {SavePng("a.bmp", source), SaveBmp("b.png", source), SaveJpeg("c.tif", source)};
  const int codes[] = {39, 2, 23};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i]);
    Image whole;
    ImageFileInfo info;
    ASSERT_EQ(LoadImageFile(nullptr, files[i], whole, &info, true, 0), 0);
    EXPECT_EQ(info.formatCode, codes[i]);
    EXPECT_EQ(whole.GetWidth(), 40);
    EXPECT_EQ(whole.GetHeight(), 20);

    Image thumbnail;
    ImageFileInfo thumbInfo;
    // 40 x 20 in a 10 x 10 box shrinks by 4 to 10 x 5. The thumbnail has that reduced size while
    // the record keeps the size of the picture in the file.
    ASSERT_EQ(LoadImageThumbnail(files[i], thumbnail, 10, 10, &thumbInfo, true, 0), 0);
    EXPECT_EQ(thumbInfo.formatCode, codes[i]);
    EXPECT_EQ(thumbnail.GetWidth(), 10);
    EXPECT_EQ(thumbnail.GetHeight(), 5);
    EXPECT_EQ(thumbInfo.width, 40);
    EXPECT_EQ(thumbInfo.height, 20);
  }
}

TEST_F(ImageFileTest, FormatWithoutReaderGives101AndLeavesTheRecordAlone)
{
  // Two ways to end without a reader: forty letters that match no signature, and a well-formed
  // 26-byte Photoshop header whose type is recognisable although nothing here can load it. Both
  // give the same code.
  const Bytes text(40, 'x');
  Bytes photoshop = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 0, 3};
  const std::string files[] = {WriteBytes("unknown.png", text), WriteBytes("layers.jpg", photoshop)};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    Image image;
    ImageFileInfo info = MarkedInfo();
    // The code is returned here, not thrown. The same image and record go through both calls, so
    // the checks below cover the two loaders together.
    EXPECT_EQ(LoadImageFile(nullptr, path, image, &info, true, 0), 101);
    EXPECT_EQ(LoadImageThumbnail(path, image, 10, 10, &info, true, 0), 101);
    EXPECT_EQ(info.formatCode, -7);
    EXPECT_EQ(info.width, -7);
    EXPECT_EQ(info.pixelFormat, -7);
    EXPECT_EQ(info.fileAttributes.sizeLow, 0xDEADu);
    EXPECT_FALSE(image.HasPixels());
  }
}

// --- Failures ------------------------------------------------------------------

// Sniffing failures are thrown, not returned: the thumbnail loader threads and
// the job worker depend on catching them.
TEST_F(ImageFileTest, SniffingFailuresAreThrown)
{
  // The cases are a file that does not exist, one of 4 bytes that ends halfway through the 8-byte
  // PNG signature, an empty path and a path of 600 characters. The last two share 101 with an
  // unknown format, but there the code is returned while here it is thrown.
  const std::string missing = PathOf("missing.png");
  const std::string tiny = WriteBytes("tiny.png", Bytes{0x89, 'P', 'N', 'G'});
  const std::string tooLong(600, 'a');
  const struct {
    std::string path;
    std::uint32_t code;
  } cases[] = {{missing, 201}, {tiny, 202}, {"", 101}, {tooLong, 101}};
  for (const auto& c : cases) {
    // Cut to 80 characters so that the 600-character path does not swamp the failure message.
    SCOPED_TRACE(c.path.substr(0, 80));
    Image image;
    ImageFileInfo info = MarkedInfo();
    EXPECT_EQ(ThrownCode([&] { LoadImageFile(nullptr, c.path, image, &info, false, 0); }), c.code);
    EXPECT_EQ(ThrownCode([&] { LoadImageThumbnail(c.path, image, 10, 10, &info, false, 0); }), c.code);
    EXPECT_EQ(info.formatCode, -7);
  }
}

TEST_F(ImageFileTest, ReaderFailureIsReturnedAndSetsOnlyTheFormatCode)
{
  // Signatures the sniffer accepts, followed by damage the readers refuse.
  Bytes png(64, 0xEE);
  // After these 8 bytes a PNG must go on with its IHDR chunk; the 0xEE filler makes that
  // impossible.
  const std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::copy(std::begin(pngSignature), std::end(pngSignature), png.begin());
  // Zeros after the signature describe a GIF screen of 0 x 0 with no image block behind it.
  Bytes gif(32, 0);
  const std::uint8_t gifSignature[] = {'G', 'I', 'F', '8', '9', 'a'};
  std::copy(std::begin(gifSignature), std::end(gifSignature), gif.begin());
  const struct {
    std::string path;
    int format;
  } cases[] = {{WriteBytes("damaged.png", png), 39}, {WriteBytes("empty.gif", gif), 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Runs each file through both entry points, with a fresh image and record, since a record used
    // twice could hide a field that only one of them writes.
    for (int thumbnail = 0; thumbnail < 2; ++thumbnail) {
      Image image;
      ImageFileInfo info = MarkedInfo();
      const int code = thumbnail ? LoadImageThumbnail(c.path, image, 10, 10, &info, true, 0)
                                 : LoadImageFile(nullptr, c.path, image, &info, true, 0);
      EXPECT_NE(code, 0);
      // 101 would mean that no reader was chosen. Another non-zero code shows that the signature
      // was accepted and the reader itself gave up.
      EXPECT_NE(code, 101);
      // The format is known as soon as a reader is picked, so it is stored even though the read
      // fails; the size, pixel format and attributes are filled in only on success.
      EXPECT_EQ(info.formatCode, c.format);
      EXPECT_EQ(info.width, -7);
      EXPECT_EQ(info.height, -7);
      EXPECT_EQ(info.pixelFormat, -7);
      EXPECT_EQ(info.fileAttributes.sizeLow, 0xDEADu);
    }
  }
}

TEST_F(ImageFileTest, GifWithoutImageReturnsTheReadersCode)
{
  // A 4 x 4 logical screen without a colour table, followed at once by the trailer 0x3B, so the
  // structure is valid but holds no picture. Zeros extend the 14 bytes to 20.
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B};
  gif.resize(20, 0);
  const std::string path = WriteBytes("noimage.gif", gif);
  Image image;
  // The null record is allowed: a caller that wants only the pixels, or only the code, can leave
  // it out.
  EXPECT_EQ(LoadImageFile(nullptr, path, image, nullptr, false, 0), 304);
  EXPECT_EQ(LoadImageThumbnail(path, image, 10, 10, nullptr, false, 0), 304);
}

// A picture a reader could read only in part still loads (a damaged photo
// shows what it holds), and the read says how it falls short: a file cut
// short, or data damaged part way. Whole files, and a JPEG that lacks no
// more than its end marker, say nothing.
TEST_F(ImageFileTest, APictureReadInPartLoadsAndSaysSo)
{
  Image grain = imaging_test::GrainyGrey8(600, 300, 40, 120);
  for (const imaging_test::PictureFile& file : imaging_test::WritePictureFiles(folder_.Path().string(), grain)) {
    SCOPED_TRACE(file.path);
    Image image;
    ImageFileInfo info = MarkedInfo();
    // MarkedInfo does not set this field, so it gets its marker here. A load that wrote nothing
    // would leave -7 behind instead of the expected value.
    info.damage = -7;
    ASSERT_EQ(LoadImageFile(nullptr, file.path, image, &info, false, 0), 0);
    EXPECT_EQ(info.width, 600);
    EXPECT_EQ(info.height, 300);
    EXPECT_EQ(info.damage, file.damage);
    // The same verdict is available without a record. It is checked straight after the load it
    // belongs to, before the thumbnail load below runs.
    EXPECT_EQ(GetLastImageDamage(), file.damage);

    ImageFileInfo thumbnailInfo;
    thumbnailInfo.damage = -7;
    // Reuses the image that holds the whole picture, so the thumbnail has to replace pixels
    // already there.
    ASSERT_EQ(LoadImageThumbnail(file.path, image, 60, 30, &thumbnailInfo, false, 0), 0);
    EXPECT_EQ(thumbnailInfo.damage, file.damage);
  }
}

// A JPEG whose main image the library cannot decode: the whole-image reader
// returns the failure, the thumbnail path lets it out as a CBException.
TEST_F(ImageFileTest, DamagedJpegMainImage)
{
  Image source = MakeImage(PF::Bgr24, 64, 64, Gradient);
  Bytes jpeg = FileBytes(SaveJpeg("good.jpg", source));
  // Find the start-of-frame and give it an impossible precision.
  std::size_t sof = 2;
  // Starts at 2 to step over the FF D8 that opens a JPEG. A start-of-frame is FF C0, two length
  // bytes, then the precision, which is why sof + 4 must stay inside the data for the write below.
  while (sof + 4 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
    ++sof;
  ASSERT_LT(sof + 4, jpeg.size());
  jpeg[sof + 4] = 3;
  const std::string path = WriteBytes("bad.jpg", jpeg);

  Image image;
  ImageFileInfo info = MarkedInfo();
  EXPECT_EQ(LoadImageFile(nullptr, path, image, &info, false, 0), 512);
  // The record follows the same rule as for other reader failures: the format code is set and the
  // width keeps its marker.
  EXPECT_EQ(info.formatCode, 23);
  EXPECT_EQ(info.width, -7);
  EXPECT_EQ(ThrownCode([&] { LoadImageThumbnail(path, image, 16, 16, nullptr, false, 0); }), 512u);
}

// --- Thumbnails -----------------------------------------------------------------

TEST_F(ImageFileTest, ThumbnailFitsTheBoxKeepsAspectAndNeverEnlarges)
{
  // The scale is the smaller of the two box-to-picture ratios, capped at 1. For 300 x 100 in 100 x
  // 50 the ratios are 1/3 and 1/2, so 1/3 wins and the height is 33.3, cut to 33. For 1000 x 5 in
  // 100 x 100 the height would be 0.5, cut to 0, and is raised to 1 because an image needs at
  // least one row.
  const struct {
    int width, height, boxWidth, boxHeight, expectWidth, expectHeight;
  } cases[] = {
      {1000, 10, 100, 100, 100, 1},   // width limits
      {640, 480, 160, 160, 160, 120}, // width limits
      {480, 640, 160, 160, 120, 160}, // height limits
      {100, 50, 160, 160, 100, 50},   // fits: not enlarged
      {400, 400, 100, 100, 100, 100}, // equal ratios
      {1000, 5, 100, 100, 100, 1},    // would truncate to 0
      {5, 1000, 100, 100, 1, 100},    // would truncate to 0
      {300, 100, 100, 50, 100, 33},   // truncated toward zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + std::to_string(c.boxWidth) + "x" +
                 std::to_string(c.boxHeight));
    Image source = MakeImage(PF::Bgr24, c.width, c.height, Gradient);
    // The name is reused, so each pass overwrites the file of the previous one.
    const std::string path = SaveBmp("fit.bmp", source);
    Image thumbnail;
    ImageFileInfo info;
    ASSERT_EQ(LoadImageThumbnail(path, thumbnail, c.boxWidth, c.boxHeight, &info, false, 0), 0);
    EXPECT_EQ(thumbnail.GetWidth(), c.expectWidth);
    EXPECT_EQ(thumbnail.GetHeight(), c.expectHeight);
    EXPECT_EQ(thumbnail.GetViewFormat(), PF::Bgr24);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }
}

TEST_F(ImageFileTest, ThumbnailResamplesThePixels)
{
  // Left half black, right half white: a 2:1 shrink keeps the edge.
  Image source = MakeImage(PF::Bgr24, 8, 4, [](std::uint8_t* p, int x, int) { std::memset(p, x < 4 ? 0 : 255, 3); });
  const std::string path = SaveBmp("halves.bmp", source);
  Image thumbnail;
  ASSERT_EQ(LoadImageThumbnail(path, thumbnail, 4, 4, nullptr, false, 0), 0);
  ASSERT_EQ(thumbnail.GetWidth(), 4);
  ASSERT_EQ(thumbnail.GetHeight(), 2);
  // Four pixels of 3 bytes make 12, so index 0 is the first byte of the black end and 11 the last
  // byte of the white end. The pixels beside the edge are not checked.
  const std::uint8_t* row = Row(thumbnail, 1);
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[11], 255);
}

TEST_F(ImageFileTest, IndexedThumbnailIsDeliveredAsBgr24)
{
  // RGBQUAD lists blue, green, red, so entry 1 appears in a Bgr24 row as 200, 150, 100 in that
  // order.
  const RGBQUAD palette[2] = {{10, 20, 30, 0}, {200, 150, 100, 0}};
  Image source;
  ASSERT_EQ(source.Create(16, 16, PF::Indexed8, nullptr, palette, 2).GetCode(), 0u);
  for (int y = 0; y < 16; ++y)
    std::memset(Row(source, y), 1, 16);
  const std::string path = SavePng("indexed.png", source);

  Image whole;
  ASSERT_EQ(LoadImageFile(nullptr, path, whole, nullptr, false, 0), 0);
  // A whole load keeps the indices. Only the thumbnail path turns them into colours, since
  // averaging palette indices would yield unrelated entries.
  EXPECT_EQ(whole.GetViewFormat(), PF::Indexed8);

  Image thumbnail;
  ImageFileInfo info;
  ASSERT_EQ(LoadImageThumbnail(path, thumbnail, 8, 8, &info, false, 0), 0);
  // The record names the format in the file, which here differs from the format of the delivered
  // thumbnail.
  EXPECT_EQ(info.pixelFormat, PF::Indexed8);
  ASSERT_EQ(thumbnail.GetViewFormat(), PF::Bgr24);
  ASSERT_EQ(thumbnail.GetWidth(), 8);
  // Pixel 3 of row 3, at 3 bytes per pixel. The picture has a single colour, so resampling cannot
  // alter it and an exact comparison is possible.
  const std::uint8_t* pixel = Row(thumbnail, 3) + 3 * 3;
  EXPECT_EQ(pixel[0], 200);
  EXPECT_EQ(pixel[1], 150);
  EXPECT_EQ(pixel[2], 100);
}

TEST_F(ImageFileTest, JpegThumbnailReportsTheMainImageSize)
{
  Image source = MakeImage(PF::Bgr24, 640, 480, Gradient);
  const std::string path = SaveJpeg("photo.jpg", source);
  Image thumbnail;
  ImageFileInfo info;
  ASSERT_EQ(LoadImageThumbnail(path, thumbnail, 80, 80, &info, false, 0), 0);
  EXPECT_EQ(thumbnail.GetWidth(), 80);
  EXPECT_EQ(thumbnail.GetHeight(), 60);
  EXPECT_EQ(info.formatCode, 23);
  // The thumbnail is 1/8 of the picture, 80 x 60, yet the record must hold 640 x 480, not a
  // reduced size.
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.pixelFormat, PF::Bgr24);
}

// --- Flattening -----------------------------------------------------------------

// Pixel 0 transparent, 1 opaque red, 2 half-covered white.
void AlphaStrip(std::uint8_t* p, int x, int)
{
  // Bytes are blue, green, red, alpha. The 90s of the transparent pixel must vanish when
  // flattened. x indexes the table directly, so the image may be at most 3 pixels wide.
  static const std::uint8_t pixels[3][4] = {{90, 90, 90, 0}, {0, 0, 255, 255}, {255, 255, 255, 128}};
  std::memcpy(p, pixels[x], 4);
}

TEST_F(ImageFileTest, Bgra32FlattensOntoTheBackgroundOnlyWhenAsked)
{
  Image source = MakeImage(PF::Bgra32, 3, 1, AlphaStrip);
  const std::string path = SavePng("alpha.png", source);

  Image kept;
  ASSERT_EQ(LoadImageFile(nullptr, path, kept, nullptr, false, 0), 0);
  EXPECT_EQ(kept.GetViewFormat(), PF::Bgra32);

  Image flat;
  ImageFileInfo info;
  ASSERT_EQ(LoadImageFile(nullptr, path, flat, &info, true, RGB(0, 0, 0)), 0);
  EXPECT_EQ(info.pixelFormat, PF::Bgra32); // the record tells what the file held
  ASSERT_EQ(flat.GetViewFormat(), PF::Bgr24);
  const std::uint8_t* row = Row(flat, 0);
  // On black, the transparent pixel turns into the background and the opaque red one stays as it
  // is. The half-covered white one gives 255 * 128 / 255 = 128, compared with a tolerance of 1 to
  // leave room for rounding.
  const std::uint8_t expected[6] = {0, 0, 0, 0, 0, 255};
  EXPECT_EQ(std::memcmp(row, expected, 6), 0);
  for (int i = 6; i < 9; ++i)
    EXPECT_NEAR(row[i], 128, 1);

  // Onto blue (0x00BBGGRR), through the thumbnail path.
  Image thumbnail;
  // 3 x 1 already fits the box, so nothing is resampled and pixel 0 is still fully transparent. It
  // takes on the background, whose blue is the first byte in Bgr24.
  ASSERT_EQ(LoadImageThumbnail(path, thumbnail, 10, 10, nullptr, true, RGB(0, 0, 255)), 0);
  ASSERT_EQ(thumbnail.GetViewFormat(), PF::Bgr24);
  row = Row(thumbnail, 0);
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[1], 0);
  EXPECT_EQ(row[2], 0);
}

TEST_F(ImageFileTest, GreyAlpha16FlattensOntoWhiteAsGrey8)
{
  Image source = MakeImage(PF::GreyAlpha16, 2, 2, [](std::uint8_t* p, int x, int) {
    p[0] = 40;
    p[1] = x == 0 ? 0 : 255;
  });
  const std::string path = SavePng("greyalpha.png", source);
  Image flat;
  ASSERT_EQ(LoadImageFile(nullptr, path, flat, nullptr, true, RGB(255, 255, 255)), 0);
  // The result stays grey with one byte per pixel instead of widening to Bgr24. The transparent
  // column shows the white background, the opaque one keeps its 40.
  ASSERT_EQ(flat.GetViewFormat(), PF::Grey8);
  EXPECT_EQ(Row(flat, 1)[0], 255);
  EXPECT_EQ(Row(flat, 1)[1], 40);
}

// --- Resources ------------------------------------------------------------------

TEST_F(ImageFileTest, PngResourceById)
{
  Image source = MakeImage(PF::Bgr24, 3, 2, Gradient);
  const Bytes png = FileBytes(SavePng("button.png", source));
  RegisterResource(kPngResourceType, 4101, png.data(), png.size());
  // 40 bytes hold the signature (8), the complete IHDR chunk (25) and 7 bytes of what follows, so
  // the header reads well and the failure comes later.
  const Bytes damaged(png.begin(), png.begin() + 40);
  RegisterResource(kPngResourceType, 4102, damaged.data(), damaged.size());

  Image image;
  ASSERT_EQ(LoadPngResource(image, 4101).GetCode(), 0u);
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(std::memcmp(Row(image, 1), Row(source, 1), 9), 0);
  Image high;
  EXPECT_EQ(LoadPngResource(high, 0x10000u | 4101).GetCode(), 0u) << "only the low 16 bits name the resource";

  Image missing;
  EXPECT_EQ(LoadPngResource(missing, 4103).GetCode(), 101u);
  EXPECT_EQ(LoadBitmapResource(missing, 4101).GetCode(), 101u) << "a PNG is no bitmap resource";
  Image broken;
  ErrorResult result = LoadPngResource(broken, 4102); // returned, not thrown
  EXPECT_NE(result.GetCode(), 0u);

  // A resource that cannot be loaded counts as missing; one that cannot be
  // locked as out of memory.
  testing_hooks::FailNextResourceLoad();
  // The hook affects one load only. The lock failure after it and the final success show that
  // neither leaves a lasting effect.
  EXPECT_EQ(LoadPngResource(image, 4101).GetCode(), 101u);
  testing_hooks::FailNextResourceLock();
  EXPECT_EQ(LoadPngResource(image, 4101).GetCode(), 102u);
  EXPECT_EQ(LoadPngResource(image, 4101).GetCode(), 0u);
  // Takes the ids out again so that they do not stay registered for tests that run later. The byte
  // vectors are still alive at this point.
  UnregisterResource(kPngResourceType, 4101);
  UnregisterResource(kPngResourceType, 4102);
}

TEST_F(ImageFileTest, BitmapResourceById)
{
  // A packed 2 x 2 24-bit DIB, bottom-up, rows padded to 8 bytes.
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 2;
  header.biHeight = 2;
  header.biPlanes = 1;
  header.biBitCount = 24;
  Bytes dib(sizeof header);
  std::memcpy(dib.data(), &header, sizeof header);
  const std::uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  dib.insert(dib.end(), std::begin(pixels), std::end(pixels));
  RegisterResource(kBitmapResourceType, 301, dib.data(), dib.size());

  Image image;
  ASSERT_EQ(LoadBitmapResource(image, 301).GetCode(), 0u);
  ASSERT_EQ(image.GetViewFormat(), PF::Bgr24);
  ASSERT_EQ(image.GetWidth(), 2);
  ASSERT_EQ(image.GetHeight(), 2);
  // A positive height means that the bottom row is stored first, so row 0 of the image is the
  // second group of 8 bytes, without its two padding bytes.
  const std::uint8_t top[6] = {7, 8, 9, 10, 11, 12};
  EXPECT_EQ(std::memcmp(Row(image, 0), top, 6), 0);
  Image missing;
  EXPECT_EQ(LoadBitmapResource(missing, 302).GetCode(), 101u);
  testing_hooks::FailNextResourceLoad();
  EXPECT_EQ(LoadBitmapResource(missing, 301).GetCode(), 101u);
  // The PNG loader answers 102 to the same failure; callers cannot treat the two loaders' codes
  // alike.
  testing_hooks::FailNextResourceLock();
  EXPECT_EQ(LoadBitmapResource(missing, 301).GetCode(), 101u) << "a bitmap that cannot be locked is missing too";
  UnregisterResource(kBitmapResourceType, 301);
}

} // namespace
