#include "imaging/core/JpegFile.h"

#include "imaging/core/Color.h"
#include "imaging/core/FormatSniffer.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegLibrary.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/core/RowCopy.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/GlobalMemory.h"
#include "tests/InjectedFileFaults.h"
#include "tests/TempFolder.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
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

using imaging_test::Contents;
using imaging_test::FileBytes;
using imaging_test::Fill;
using imaging_test::HeapInUse;

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// --- Images -----------------------------------------------------------------------

// An image of the format whose pixel (x, y) holds the bytes `pixel` gives.
Image MakeImage(std::int32_t format, int width, int height,
                const std::function<void(int x, int y, std::uint8_t* pixel)>& pixel, const RGBQUAD* palette = nullptr,
                int paletteCount = 0)
{
  Image image;
  EXPECT_TRUE(Succeeded(image.Create(width, height, format, nullptr, palette, paletteCount)));
  const int bytes = PixelFormat::GetBitsPerPixel(format) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    EXPECT_TRUE(Succeeded(image.LockRow(&row, y, 0, -1)));
    for (int x = 0; x < width; ++x)
      pixel(x, y, row + x * bytes);
    image.UnlockRow(y);
  }
  return image;
}

// A smooth picture that JPEG keeps well.
Image Gradient(std::int32_t format, int width = 48, int height = 40)
{
  const bool colour = format != PixelFormat::Grey8;
  return MakeImage(format, width, height, [colour](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(40 + x * 3);
    if (colour) {
      p[1] = static_cast<std::uint8_t>(30 + y * 4);
      p[2] = static_cast<std::uint8_t>(200 - x - y);
    }
  });
}

Image Flat(std::int32_t format, int width, int height, std::uint8_t value)
{
  const int bytes = PixelFormat::GetBitsPerPixel(format) / 8;
  return MakeImage(format, width, height, [&](int, int, std::uint8_t* p) { std::memset(p, value, bytes); });
}

// Bytes 0..count-1 of every row.
Bytes Pixels(Image& image)
{
  Bytes out;
  const int bytes = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    EXPECT_TRUE(Succeeded(image.LockRow(&row, y, 0, -1)));
    out.insert(out.end(), row, row + image.GetWidth() * bytes);
    image.UnlockRow(y);
  }
  return out;
}

const std::uint8_t* PixelAt(Image& image, int x, int y)
{
  std::uint8_t* row = nullptr;
  EXPECT_TRUE(Succeeded(image.LockRow(&row, y, x, 1)));
  image.UnlockRow(y);
  return row;
}

int MaxDifference(const Bytes& a, const Bytes& b)
{
  EXPECT_EQ(a.size(), b.size());
  int worst = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// --- Streams ----------------------------------------------------------------------

Bytes Encode(const Image& image, const JpegOptions* options = nullptr)
{
  MemoryStream stream;
  EXPECT_TRUE(Succeeded(WriteJpegStream(nullptr, stream, image, options)));
  return Contents(stream);
}

Bytes Encode(const Image& image, const JpegOptions& options)
{
  return Encode(image, &options);
}

std::uint32_t Decode(const Bytes& file, Image& image)
{
  MemoryStream stream;
  Fill(stream, file);
  return ReadJpegStream(nullptr, stream, image).GetCode();
}

// The sections up to the start of scan, with the frame header parsed.
struct Headers {
  Headers(const Bytes& file)
  {
    MemoryStream stream;
    Fill(stream, file);
    stream.Open(kStreamRead);
    EXPECT_TRUE(sections.Read(stream, JpegSections::kParseExif));
    stream.Close();
  }
  Bytes Payload(int marker) const
  {
    const JpegSection* s = sections.FindMarker(marker);
    return s ? Bytes(s->data + 2, s->data + s->size) : Bytes();
  }
  JpegSections sections;
};

int CountScans(const Bytes& file)
{
  int scans = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    scans += file[i] == 0xFF && file[i + 1] == 0xDA;
  return scans;
}

// --- Files written with the JPEG library itself ----------------------------------------

struct TestJpegError {
  jpeg_error_mgr library;
  std::jmp_buf jump;
};

void TestErrorExit(j_common_ptr object)
{
  std::longjmp(reinterpret_cast<TestJpegError*>(object->err)->jump, 1);
}

// Samples of `components` bytes per pixel, row after row. Empty when the
// library refuses.
Bytes EncodeWithLibrary(int width, int height, int components, J_COLOR_SPACE space, const Bytes& samples)
{
  jpeg_compress_struct c{};
  TestJpegError error;
  c.err = jpeg_std_error(&error.library);
  error.library.error_exit = TestErrorExit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&c);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data()) + c.next_scanline * width * components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

// --- Progress ------------------------------------------------------------------------

int gReportsBeforeCancel = 0;

int CancelWhenCountedOut(ProgressContext&)
{
  return --gReportsBeforeCancel < 0 ? 1 : 0;
}

struct CancellingProgress {
  explicit CancellingProgress(int reports)
  {
    gReportsBeforeCancel = reports;
    root.SetProgressCallback(CancelWhenCountedOut);
    root.SetCancelCallback(CancelWhenCountedOut);
  }
  ProgressContext root;
};

// --- Files ---------------------------------------------------------------------------

class JpegFileTest : public ::testing::Test {
protected:
  std::string PathOf(const char* name) const { return folder_.File(name); }
  std::string WriteFile(const char* name, const Bytes& bytes) const { return folder_.Put(name, bytes); }

  test_support::TempFolder folder_{"jpeg"};
};

// --- Round trips -------------------------------------------------------------------

TEST(JpegFile, GreyAndColourImagesRoundTrip)
{
  for (std::int32_t format : {PixelFormat::Grey8, PixelFormat::Bgr24}) {
    Image source = Gradient(format);
    JpegOptions options;
    options.quality = 95;
    const Bytes file = Encode(source, options);
    EXPECT_EQ(Headers(file).sections.GetInfo().isColor, format == PixelFormat::Bgr24 ? 1 : 0);
    Image decoded;
    ASSERT_EQ(Decode(file, decoded), 0u);
    EXPECT_EQ(decoded.GetViewFormat(), format);
    EXPECT_EQ(decoded.GetWidth(), 48);
    EXPECT_EQ(decoded.GetHeight(), 40);
    EXPECT_LE(MaxDifference(Pixels(decoded), Pixels(source)), 8) << format;
  }

  // Colour bytes stay in their places: blue first in memory, red last.
  Image blue = MakeImage(PixelFormat::Bgr24, 16, 16, [](int, int, std::uint8_t* p) {
    p[0] = 255;
    p[1] = 0;
    p[2] = 0;
  });
  Image decoded;
  ASSERT_EQ(Decode(Encode(blue), decoded), 0u);
  const std::uint8_t* p = PixelAt(decoded, 8, 8);
  EXPECT_GE(p[0], 240);
  EXPECT_LE(p[2], 15);
}

TEST(JpegFile, InvertedCmykDecodesToRgb)
{
  // Three 8 x 8 blocks: no ink, black ink only, and cyan.
  const std::uint8_t inks[3][4] = {{255, 255, 255, 255}, {90, 160, 30, 0}, {0, 255, 255, 255}};
  Bytes samples;
  for (int y = 0; y < 8; ++y)
    for (int block = 0; block < 3; ++block)
      for (int x = 0; x < 8; ++x)
        samples.insert(samples.end(), inks[block], inks[block] + 4);
  const Bytes file = EncodeWithLibrary(24, 8, 4, JCS_CMYK, samples);
  ASSERT_FALSE(file.empty());

  Image decoded;
  ASSERT_EQ(Decode(file, decoded), 0u);
  ASSERT_EQ(decoded.GetViewFormat(), PixelFormat::Bgr24);
  const Bytes white = {255, 255, 255}, black = {0, 0, 0}, cyan = {255, 255, 0}; // B, G, R
  const Bytes* expected[3] = {&white, &black, &cyan};
  for (int block = 0; block < 3; ++block) {
    const std::uint8_t* p = PixelAt(decoded, block * 8 + 4, 4);
    EXPECT_LE(MaxDifference(Bytes(p, p + 3), *expected[block]), 2) << block;
  }
}

TEST(JpegFile, CmykConversion)
{
  struct Case {
    std::uint8_t c, m, y, k, r, g, b;
  };
  const Case cases[] = {
      {255, 255, 255, 255, 255, 255, 255}, // no ink
      {0, 0, 0, 0, 0, 0, 0},               // everything
      {90, 160, 30, 0, 0, 0, 0},           // full black hides the colours
      {0, 255, 255, 255, 0, 255, 255},     // cyan
      {255, 0, 255, 255, 255, 0, 255},     // magenta
      {255, 255, 0, 255, 255, 255, 0},     // yellow
  };
  for (const Case& t : cases) {
    std::uint8_t r = 1, g = 1, b = 1;
    CmykToRgb(t.c, t.m, t.y, t.k, &r, &g, &b);
    EXPECT_EQ((Bytes{r, g, b}), (Bytes{t.r, t.g, t.b})) << int(t.c) << "," << int(t.m) << "," << int(t.y);
  }
  // Half the black takes every channel down by about half.
  std::uint8_t r, g, b;
  CmykToRgb(255, 255, 255, 128, &r, &g, &b);
  EXPECT_NEAR(r, 128, 1);
  EXPECT_EQ(r, g);
  EXPECT_EQ(g, b);

  const Bytes row = {0, 255, 255, 255, 255, 255, 0, 255};
  Bytes bgr(6, 7);
  CmykRowToBgr(bgr.data(), row.data(), 2);
  EXPECT_EQ(bgr, (Bytes{255, 255, 0, 0, 255, 255}));
}

// --- What the writer makes of each pixel format -------------------------------------

// Images with alpha are laid onto white through the pixel engine's blend.
class JpegAlphaTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

TEST_F(JpegAlphaTest, AlphaIsLaidOntoWhite)
{
  // Left half transparent, right half opaque dark red, each in whole blocks.
  const auto pixel = [](int x, int, std::uint8_t* p) {
    p[0] = 0;
    p[1] = 0;
    p[2] = 100;
    p[3] = x < 8 ? 0 : 255;
  };
  Image bgra = MakeImage(PixelFormat::Bgra32, 16, 8, pixel);
  JpegOptions best;
  best.quality = 100;
  const Bytes file = Encode(bgra, best);
  EXPECT_EQ(Headers(file).sections.GetInfo().isColor, 1);
  Image decoded;
  ASSERT_EQ(Decode(file, decoded), 0u);
  ASSERT_EQ(decoded.GetViewFormat(), PixelFormat::Bgr24);
  EXPECT_LE(MaxDifference(Bytes(PixelAt(decoded, 3, 3), PixelAt(decoded, 3, 3) + 3), Bytes{255, 255, 255}), 2);
  EXPECT_LE(MaxDifference(Bytes(PixelAt(decoded, 12, 3), PixelAt(decoded, 12, 3) + 3), Bytes{0, 0, 100}), 2);

  // The source is only read.
  EXPECT_EQ(bgra.GetViewFormat(), PixelFormat::Bgra32);
  EXPECT_EQ(PixelAt(bgra, 3, 3)[3], 0);

  // Half-transparent black over white gives the middle grey.
  Image half = MakeImage(PixelFormat::GreyAlpha16, 8, 8, [](int, int, std::uint8_t* p) {
    p[0] = 0;
    p[1] = 128;
  });
  const Bytes greyFile = Encode(half, best);
  EXPECT_EQ(Headers(greyFile).sections.GetInfo().isColor, 0);
  ASSERT_EQ(Decode(greyFile, decoded), 0u);
  ASSERT_EQ(decoded.GetViewFormat(), PixelFormat::Grey8);
  EXPECT_NEAR(PixelAt(decoded, 4, 4)[0], 127, 2);
}

// Alpha is laid onto white a few rows at a time on the way out: across the
// strips' seams, and for pictures of fewer rows than a strip, the file is the
// one that the picture laid onto white as a whole beforehand gives.
TEST_F(JpegAlphaTest, StripsGiveTheFileOfThePictureFlattenedWhole)
{
  const auto pixel = [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 7 + y);
    p[1] = static_cast<std::uint8_t>(y * 5);
    p[2] = static_cast<std::uint8_t>(200 - x);
    p[3] = static_cast<std::uint8_t>((x * 13 + y * 29) % 256);
  };
  const auto greyPixel = [&](int x, int y, std::uint8_t* p) {
    std::uint8_t colour[4];
    pixel(x, y, colour);
    p[0] = colour[0];
    p[1] = colour[3];
  };
  for (const std::int32_t format : {PixelFormat::Bgra32, PixelFormat::GreyAlpha16}) {
    for (const int height : {5, 16, 37}) {
      Image picture = format == PixelFormat::Bgra32 ? MakeImage(format, 21, height, pixel)
                                                    : MakeImage(format, 21, height, greyPixel);
      const bool colour = format == PixelFormat::Bgra32;
      const Color white(255, 255, 255, 255);
      Image flat;
      ASSERT_EQ((colour ? flat.CreateBgr24(21, height, &white) : flat.CreateGrey8(21, height, &white)).GetCode(), 0u);
      ASSERT_EQ(flat.ViewAsFormat(format, kViewReadWrite).GetCode(), 0u);
      LayerBlend blend(kBlendNormal);
      blend.opacity = 255;
      ASSERT_TRUE(ApplyRowOperation(blend, flat, picture, nullptr, nullptr, nullptr));
      ASSERT_EQ(flat.ViewAsFormat(flat.GetStorageFormat(), kViewReadWrite).GetCode(), 0u);
      EXPECT_EQ(Encode(picture), Encode(flat)) << (colour ? "Bgra32, " : "GreyAlpha16, ") << height << " rows";
    }
  }
}

// Premultiplied and indexed-alpha images are laid onto white as well (the
// library would refuse their pixels): the file is the one the straight
// Bgra32 image gives.
TEST_F(JpegAlphaTest, PremultipliedAndIndexedAlphaImagesAreWrittenLikeBgra32)
{
  const auto pixel = [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 10);
    p[1] = static_cast<std::uint8_t>(y * 20);
    p[2] = 90;
    p[3] = (x + y) % 3 == 0 ? 0 : 255;
  };
  const Bytes reference = Encode(MakeImage(PixelFormat::Bgra32, 12, 10, pixel));

  Image premultiplied = MakeImage(PixelFormat::PremultipliedBgra32, 12, 10, [&](int x, int y, std::uint8_t* p) {
    pixel(x, y, p);
    if (p[3] == 0)
      p[0] = p[1] = p[2] = 0;
  });
  EXPECT_EQ(Encode(premultiplied), reference);

  RGBQUAD palette[256] = {};
  for (int i = 0; i < 120; ++i)
    palette[i] = RGBQUAD{static_cast<BYTE>((i % 12) * 10), static_cast<BYTE>((i / 12) * 20), 90, 0};
  Image indexedAlpha = MakeImage(
      PixelFormat::IndexedAlpha16, 12, 10,
      [](int x, int y, std::uint8_t* p) {
        p[0] = static_cast<std::uint8_t>(y * 12 + x);
        p[1] = (x + y) % 3 == 0 ? 0 : 255;
      },
      palette, 256);
  EXPECT_EQ(Encode(indexedAlpha), reference);
}

TEST(JpegFile, IndexedImagesAreWrittenInTheirPaletteColours)
{
  RGBQUAD palette[256] = {};
  palette[1] = RGBQUAD{200, 40, 10, 0};
  Image indexed = Flat(PixelFormat::Indexed8, 16, 16, 1);
  indexed.SetPalette(palette, 256);
  const Bytes file = Encode(indexed);
  EXPECT_EQ(Headers(file).sections.GetInfo().isColor, 1);
  Image decoded;
  ASSERT_EQ(Decode(file, decoded), 0u);
  ASSERT_EQ(decoded.GetViewFormat(), PixelFormat::Bgr24);
  EXPECT_LE(MaxDifference(Bytes(PixelAt(decoded, 8, 8), PixelAt(decoded, 8, 8) + 3), Bytes{200, 40, 10}), 4);
}

// Normal blending at full opacity over an opaque base: each channel moves
// from the base towards the layer by alpha / 255 in 16.16, rounded.
std::uint8_t OverWhite(int value, int alpha)
{
  if (alpha == 0)
    return 255;
  const int k = (alpha * 65536 + 127) / 255;
  return static_cast<std::uint8_t>((255 * (65536 - k) + value * k + 32768) >> 16);
}

TEST_F(JpegAlphaTest, FlatteningIsANormalBlendOverWhite)
{
  const auto pixel = [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 17 + y);
    p[1] = static_cast<std::uint8_t>(y * 23 + x * 5);
    p[2] = static_cast<std::uint8_t>(x * y);
    p[3] = static_cast<std::uint8_t>(x * 31 + y * 7);
  };
  Image bgra = MakeImage(PixelFormat::Bgra32, 16, 16, pixel);
  Image expected = MakeImage(PixelFormat::Bgr24, 16, 16, [&](int x, int y, std::uint8_t* p) {
    std::uint8_t s[4];
    pixel(x, y, s);
    for (int c = 0; c < 3; ++c)
      p[c] = OverWhite(s[c], s[3]);
  });
  EXPECT_EQ(Encode(bgra), Encode(expected));

  Image greyAlpha = MakeImage(PixelFormat::GreyAlpha16, 16, 16, [&](int x, int y, std::uint8_t* p) {
    std::uint8_t s[4];
    pixel(x, y, s);
    p[0] = s[0];
    p[1] = s[3];
  });
  Image expectedGrey = MakeImage(PixelFormat::Grey8, 16, 16, [&](int x, int y, std::uint8_t* p) {
    std::uint8_t s[4];
    pixel(x, y, s);
    p[0] = OverWhite(s[0], s[3]);
  });
  EXPECT_EQ(Encode(greyAlpha), Encode(expectedGrey));
}

// --- Encoder options ----------------------------------------------------------------

int FirstLuminanceQuantiser(const Bytes& file)
{
  const Bytes dqt = Headers(file).Payload(0xDB);
  return dqt.size() > 1 ? dqt[1] : -1;
}

TEST(JpegFile, QualityChoosesTheQuantisationTables)
{
  Image source = Gradient(PixelFormat::Bgr24);
  // The library's luminance table starts with 16, scaled by the quality.
  EXPECT_EQ(FirstLuminanceQuantiser(Encode(source)), 8); // quality 75 without options
  struct Case {
    int quality;
    int quantiser;
  };
  for (const Case& c : {Case{50, 16}, Case{85, 5}, Case{95, 2}, Case{100, 1}}) {
    JpegOptions options;
    options.quality = c.quality;
    EXPECT_EQ(FirstLuminanceQuantiser(Encode(source, options)), c.quantiser) << c.quality;
  }
  JpegOptions low, high;
  low.quality = 20;
  high.quality = 95;
  EXPECT_LT(Encode(source, low).size(), Encode(source, high).size());

  // Quality 85 without flags is a sequential file; the lossless flag alone
  // changes nothing.
  const Bytes standard = Encode(source, JpegOptions{});
  EXPECT_EQ(Headers(standard).sections.GetInfo().process, 0xC0);
  EXPECT_EQ(CountScans(standard), 1);
  JpegOptions lossless;
  lossless.lossless = true;
  EXPECT_EQ(Encode(source, lossless), standard);
}

TEST(JpegFile, OptimizedHuffmanTablesShrinkTheFileAndKeepThePixels)
{
  Image source = Gradient(PixelFormat::Bgr24, 64, 64);
  const Bytes standard = Encode(source, JpegOptions{});
  JpegOptions optimize;
  optimize.optimize = true;
  const Bytes optimized = Encode(source, optimize);
  EXPECT_LT(optimized.size(), standard.size());
  EXPECT_NE(Headers(optimized).Payload(0xC4), Headers(standard).Payload(0xC4));
  EXPECT_EQ(Headers(optimized).Payload(0xDB), Headers(standard).Payload(0xDB));
  Image a, b;
  ASSERT_EQ(Decode(standard, a), 0u);
  ASSERT_EQ(Decode(optimized, b), 0u);
  EXPECT_EQ(Pixels(a), Pixels(b));
}

TEST(JpegFile, ProgressiveFilesHaveSeveralScansAndDecodeBack)
{
  Image source = Gradient(PixelFormat::Bgr24, 64, 48);
  JpegOptions progressive;
  progressive.progressive = true;
  progressive.quality = 95;
  const Bytes file = Encode(source, progressive);
  EXPECT_EQ(Headers(file).sections.GetInfo().process, 0xC2);
  EXPECT_GT(CountScans(file), 1);
  Image decoded;
  ASSERT_EQ(Decode(file, decoded), 0u);
  EXPECT_LE(MaxDifference(Pixels(decoded), Pixels(source)), 8);

  Image grey = Gradient(PixelFormat::Grey8, 64, 48);
  ASSERT_EQ(Decode(Encode(grey, progressive), decoded), 0u);
  EXPECT_LE(MaxDifference(Pixels(decoded), Pixels(grey)), 8);
}

// --- Failures -------------------------------------------------------------------------

TEST(JpegFile, DamagedDataIsThrownAsLibraryError)
{
  Image image;
  for (const Bytes& file : {Bytes{}, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'},
                            Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xD9}}) {
    MemoryStream stream;
    Fill(stream, file);
    try {
      ReadJpegStream(nullptr, stream, image);
      ADD_FAILURE() << "no exception for " << file.size() << " bytes";
    } catch (const CBException& e) {
      // An empty stream is the stream's own failure to read anything.
      EXPECT_EQ(e.GetCode(), file.empty() ? kErrFileRead : kErrJpegLibrary);
    }
  }
}

TEST(JpegFile, FileCutInTheScanDecodesAsFarAsItGoes)
{
  Image source = Gradient(PixelFormat::Bgr24, 64, 64);
  const Bytes whole = Encode(source);
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3));
  Image decoded;
  ASSERT_EQ(Decode(cut, decoded), 0u);
  EXPECT_EQ(decoded.GetWidth(), 64);
  EXPECT_EQ(decoded.GetHeight(), 64);
  // The top rows were in the file.
  Image full;
  ASSERT_EQ(Decode(whole, full), 0u);
  EXPECT_EQ(Bytes(PixelAt(decoded, 5, 2), PixelAt(decoded, 5, 2) + 3),
            Bytes(PixelAt(full, 5, 2), PixelAt(full, 5, 2) + 3));
}

TEST(JpegFile, TwoComponentFilesGive103)
{
  const Bytes file = EncodeWithLibrary(8, 8, 2, JCS_UNKNOWN, Bytes(8 * 8 * 2, 77));
  ASSERT_FALSE(file.empty());
  Image decoded;
  EXPECT_EQ(Decode(file, decoded), static_cast<std::uint32_t>(kErrJpegComponents));
}

// A stream that fails after a number of bytes.
class FailingStream : public MemoryStream {
public:
  FailingStream(std::size_t readable, std::size_t writable) : readable_(readable), writable_(writable) {}
  std::size_t Read(void* buffer, std::size_t count, bool exact) override
  {
    if (count > readable_)
      throw CBException(kErrFileRead);
    readable_ -= count;
    return MemoryStream::Read(buffer, count, exact);
  }
  void Write(const void* data, std::size_t count) override
  {
    if (count > writable_)
      throw CBException(kErrFileWrite);
    writable_ -= count;
    MemoryStream::Write(data, count);
  }
  void Delete() override
  {
    deleted = true;
    MemoryStream::Delete();
  }
  bool deleted = false;

private:
  std::size_t readable_;
  std::size_t writable_;
};

TEST(JpegFile, StreamFailuresComeOutWithTheStreamsCode)
{
  Image noise = MakeImage(PixelFormat::Bgr24, 96, 96, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 73 ^ y * 31);
    p[1] = static_cast<std::uint8_t>(x * y);
    p[2] = static_cast<std::uint8_t>(x * 11 + y * 97);
  });
  JpegOptions best;
  best.quality = 100;
  const Bytes file = Encode(noise, best);
  ASSERT_GT(file.size(), 2u * 4096u);

  FailingStream reading(4096, static_cast<std::size_t>(-1));
  Fill(reading, file);
  Image decoded;
  try {
    ReadJpegStream(nullptr, reading, decoded);
    ADD_FAILURE() << "the read went through";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), kErrFileRead);
  }

  FailingStream writing(static_cast<std::size_t>(-1), 100);
  try {
    WriteJpegStream(nullptr, writing, noise, &best);
    ADD_FAILURE() << "the write went through";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), kErrFileWrite);
  }
  EXPECT_TRUE(writing.deleted);
}

// A picture 640 x 600 of noise that JPEG keeps poorly: a large file.
Image Noise(int width = 640, int height = 600)
{
  return MakeImage(PixelFormat::Bgr24, width, height, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 73 ^ y * 31);
    p[1] = static_cast<std::uint8_t>(x * y);
    p[2] = static_cast<std::uint8_t>(x * 11 + y * 97);
  });
}

// Leaves a freed block of a picture of the size filled with `value`, the
// only one kept, which the next decode of that size is given.
void LeaveFreedPicture(int width, int height, std::uint8_t value)
{
  ReleaseSpareGlobalMemory();
  Image previous;
  const Color fill(value, value, value, 255);
  ASSERT_EQ(previous.CreateBgr24(width, height, &fill).GetCode(), 0u);
}

// How many of the last rows of the picture hold `value` in every byte.
int LastRowsHolding(Image& image, std::uint8_t value)
{
  const Bytes pixels = Pixels(image);
  const std::size_t rowBytes = static_cast<std::size_t>(image.GetWidth()) * 3;
  int rows = 0;
  while (rows < image.GetHeight() && std::all_of(pixels.end() - static_cast<std::ptrdiff_t>(rowBytes * (rows + 1)),
                                                 pixels.end() - static_cast<std::ptrdiff_t>(rowBytes * rows),
                                                 [value](std::uint8_t b) { return b == value; }))
    ++rows;
  return rows;
}

// A cancelled read gives 100 and closes its stream, whether the cancel comes
// before the first row or among them. What the image then holds is thrown
// away by every caller (a load step keeps its previous picture, a mask or a
// texture counts as cancelled), so nothing is asked of its rows.
TEST(JpegFile, CancelledReadGives100AndClosesItsStream)
{
  const Bytes file = Encode(Gradient(PixelFormat::Bgr24, 640, 600));
  MemoryStream stream;
  Fill(stream, file);
  for (const int reports : {5, 40}) {
    SCOPED_TRACE(reports);
    CancellingProgress cancelling(reports);
    Image decoded;
    EXPECT_EQ(ReadJpegStream(&cancelling.root, stream, decoded).GetCode(), static_cast<std::uint32_t>(kErrCancelled));
    // Closed: the same stream opens again for the next read.
    Image whole;
    ASSERT_EQ(ReadJpegStream(nullptr, stream, whole).GetCode(), 0u);
    EXPECT_EQ(whole.GetHeight(), 600);
  }
}

// A file whose data breaks off in the scan: the rows decoded before the
// break are kept and the rest read blank, also in a reused block that held
// another picture.
TEST(JpegFile, ReadThatFailsInTheScanLeavesTheRowsAfterBlank)
{
  JpegOptions best;
  best.quality = 100;
  const Bytes file = Encode(Noise(), best);
  ASSERT_GT(file.size(), 4 * JpegStreamManager::kBufferSize);
  LeaveFreedPicture(640, 600, 171);
  FailingStream reading(2 * JpegStreamManager::kBufferSize, static_cast<std::size_t>(-1));
  Fill(reading, file);
  Image decoded;
  try {
    ReadJpegStream(nullptr, reading, decoded);
    ADD_FAILURE() << "the read went through";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), kErrFileRead);
  }
  ASSERT_EQ(decoded.GetHeight(), 600);
  Image whole;
  ASSERT_EQ(Decode(file, whole), 0u);
  EXPECT_EQ(Bytes(PixelAt(decoded, 7, 3), PixelAt(decoded, 7, 3) + 3),
            Bytes(PixelAt(whole, 7, 3), PixelAt(whole, 7, 3) + 3));
  const int blank = LastRowsHolding(decoded, 0);
  EXPECT_GE(blank, 300);
  EXPECT_LT(blank, 600);
  EXPECT_EQ(LastRowsHolding(decoded, 171), 0);
}

// The passes that finish an optimised or progressive file, and the scans of
// a progressive file read before its first row, last as long as the rows
// for a large picture: a cancel is heard in them too. The writes are
// cancelled once their last row has been reported (a hundred rows over the
// first three quarters, the passes taking the last); the read of a
// progressive file of several buffers at once.
int gLastPosition = 0;

int CancelAfterTheRows(ProgressContext&)
{
  return gLastPosition >= 75 ? 1 : 0;
}

// A host's progress callback answers whether to stop as well.
int NoteThePosition(ProgressContext& context)
{
  gLastPosition = context.GetPosition();
  return CancelAfterTheRows(context);
}

class CountingStream : public MemoryStream {
public:
  std::size_t Read(void* buffer, std::size_t count, bool exact) override
  {
    const std::size_t got = MemoryStream::Read(buffer, count, exact);
    read += got;
    return got;
  }
  std::size_t read = 0;
};

TEST(JpegFile, CancelsAreHeardInTheLibrarysLongCalls)
{
  const auto noiseAt = [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 73 ^ y * 31);
    p[1] = static_cast<std::uint8_t>(x * y);
    p[2] = static_cast<std::uint8_t>(x * 11 + y * 97);
  };
  const Image rows = MakeImage(PixelFormat::Bgr24, 256, 100, noiseAt);
  JpegOptions optimized;
  optimized.optimize = true;
  JpegOptions progressive;
  progressive.progressive = true;
  for (const JpegOptions& options : {optimized, progressive}) {
    SCOPED_TRACE(options.progressive ? "progressive" : "optimized");
    gLastPosition = 0;
    ProgressContext root;
    root.SetProgressCallback(NoteThePosition);
    root.SetCancelCallback(CancelAfterTheRows);
    FailingStream stream(static_cast<std::size_t>(-1), static_cast<std::size_t>(-1));
    EXPECT_EQ(WriteJpegStream(&root, stream, rows, &options).GetCode(), static_cast<std::uint32_t>(kErrCancelled));
    EXPECT_EQ(gLastPosition, 75) << "every row was written";
    EXPECT_TRUE(stream.deleted);
  }

  progressive.quality = 100;
  const Bytes file = Encode(MakeImage(PixelFormat::Bgr24, 512, 512, noiseAt), progressive);
  ASSERT_GT(file.size(), 3 * JpegStreamManager::kBufferSize);
  CountingStream reading;
  Fill(reading, file);
  CancellingProgress cancelled(0);
  Image decoded;
  EXPECT_EQ(ReadJpegStream(&cancelled.root, reading, decoded).GetCode(), static_cast<std::uint32_t>(kErrCancelled));
  EXPECT_LT(reading.read, file.size() / 2);
}

// The passes that finish a progressive file, and its scans read before the
// first row, move the position as they go: it goes on rising while the
// scans are written and while they are read, and never goes back.
struct Report {
  int position;
  std::size_t moved; // bytes the stream had written or read by then
};
std::vector<Report> gReports;
const std::size_t* gMoved = nullptr;

int NoteTheReport(ProgressContext& context)
{
  gReports.push_back({context.GetPosition(), *gMoved});
  return 0;
}

class WriteCountingStream : public MemoryStream {
public:
  void Write(const void* data, std::size_t count) override
  {
    MemoryStream::Write(data, count);
    written += count;
  }
  std::size_t written = 0;
};

TEST(JpegFile, PositionMovesThroughTheProgressivePasses)
{
  const auto risesWhileMoving = [](std::size_t before, std::size_t total) {
    int moving = 0;
    for (std::size_t i = 0; i < gReports.size(); ++i) {
      if (i > 0) {
        EXPECT_GE(gReports[i].position, gReports[i - 1].position) << "report " << i;
      }
      moving += gReports[i].moved > before && gReports[i].moved < total;
    }
    EXPECT_GE(moving, 5);
    ASSERT_FALSE(gReports.empty());
    EXPECT_GE(gReports.back().position, 95);
  };
  JpegOptions progressive;
  progressive.progressive = true;
  progressive.quality = 100;
  const Image noise = Noise(768, 768);
  Bytes file;
  {
    SCOPED_TRACE("write");
    gReports.clear();
    WriteCountingStream writing;
    gMoved = &writing.written;
    ProgressContext root;
    root.SetProgressCallback(NoteTheReport);
    ASSERT_EQ(WriteJpegStream(&root, writing, noise, &progressive).GetCode(), 0u);
    file = Contents(writing);
    ASSERT_GT(file.size(), 8 * JpegStreamManager::kBufferSize);
    risesWhileMoving(0, file.size());
  }
  {
    SCOPED_TRACE("read");
    gReports.clear();
    CountingStream reading;
    Fill(reading, file);
    gMoved = &reading.read;
    ProgressContext root;
    root.SetProgressCallback(NoteTheReport);
    Image decoded;
    ASSERT_EQ(ReadJpegStream(&root, reading, decoded).GetCode(), 0u);
    risesWhileMoving(0, file.size());
  }
  gMoved = nullptr;
}

TEST_F(JpegFileTest, FailedAndCancelledSavesLeaveThePreviousFile)
{
  const std::string path = WriteFile("photo.jpg", Bytes{'o', 'l', 'd'});
  Image source = Gradient(PixelFormat::Bgr24);

  CancellingProgress progress(3);
  EXPECT_EQ(SaveJpegFile(&progress.root, path.c_str(), source, nullptr).GetCode(),
            static_cast<std::uint32_t>(kErrCancelled));
  EXPECT_EQ(FileBytes(path), (Bytes{'o', 'l', 'd'}));

  // An image without pixels is refused by the library once the write began.
  Image empty;
  EXPECT_EQ(SaveJpegFile(nullptr, path.c_str(), empty, nullptr).GetCode(), static_cast<std::uint32_t>(kErrJpegLibrary));
  EXPECT_EQ(FileBytes(path), (Bytes{'o', 'l', 'd'}));

  EXPECT_EQ(SaveJpegFile(nullptr, PathOf("missing/photo.jpg").c_str(), source, nullptr).GetCode(),
            static_cast<std::uint32_t>(kErrFileCreate));

  ASSERT_TRUE(Succeeded(SaveJpegFile(nullptr, path.c_str(), source, nullptr)));
  EXPECT_EQ(FileBytes(path), Encode(source));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()),
            1); // no temporary file left
}

TEST_F(JpegFileTest, LoadJpegFileReturnsCodes)
{
  Image image;
  EXPECT_EQ(LoadJpegFile(nullptr, PathOf("none.jpg").c_str(), image).GetCode(),
            static_cast<std::uint32_t>(kErrFileOpen));
  EXPECT_EQ(LoadJpegFile(nullptr, WriteFile("empty.jpg", {}).c_str(), image).GetCode(),
            static_cast<std::uint32_t>(kErrJpegLibrary));
  EXPECT_EQ(LoadJpegFile(nullptr, WriteFile("text.jpg", Bytes(64, 'x')).c_str(), image).GetCode(),
            static_cast<std::uint32_t>(kErrJpegLibrary));
  Image source = Gradient(PixelFormat::Grey8);
  const std::string grey = WriteFile("grey.jpg", Encode(source));
  CancellingProgress cancelling(5);
  EXPECT_EQ(LoadJpegFile(&cancelling.root, grey.c_str(), image).GetCode(), static_cast<std::uint32_t>(kErrCancelled));
  ASSERT_TRUE(Succeeded(LoadJpegFile(nullptr, grey.c_str(), image)));
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Grey8);
  EXPECT_EQ(image.GetWidth(), 48);
}

TEST_F(JpegFileTest, ReadJpegInfoReportsTheHeaderAndTheFile)
{
  const Bytes file = Encode(Gradient(PixelFormat::Bgr24, 33, 17));
  const std::string path = WriteFile("info.jpg", file);
  ImageFileInfo info;
  info.sections = std::make_unique<JpegSections>();
  ASSERT_TRUE(Succeeded(ReadJpegInfo(path, info)));
  EXPECT_EQ(info.width, 33);
  EXPECT_EQ(info.height, 17);
  EXPECT_EQ(info.formatCode, kImageFormatJpeg);
  EXPECT_EQ(info.pixelFormat, PixelFormat::Bgr24);
  EXPECT_EQ(info.sections, nullptr);
  EXPECT_EQ(info.fileAttributes.sizeLow, file.size());
  EXPECT_EQ(info.fileAttributes.sizeHigh, 0u);
  EXPECT_EQ(info.fileAttributes.attributes, 0x80u);
  EXPECT_NE(info.fileAttributes.lastWriteTime.high, 0u);

  ::chmod(path.c_str(), 0444);
  ImageFileInfo readOnly;
  ASSERT_TRUE(Succeeded(ReadJpegInfo(path, readOnly)));
  EXPECT_EQ(readOnly.fileAttributes.attributes, 0x01u);
  EXPECT_EQ(readOnly.pixelFormat, PixelFormat::Bgr24);

  ImageFileInfo grey;
  ASSERT_TRUE(Succeeded(ReadJpegInfo(WriteFile("grey.jpg", Encode(Gradient(PixelFormat::Grey8))), grey)));
  EXPECT_EQ(grey.pixelFormat, PixelFormat::Grey8);

  try {
    ReadJpegInfo(WriteFile("bad.jpg", Bytes(40, 'x')), grey);
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), kErrJpegLibrary);
  }
}

// --- Thumbnails ------------------------------------------------------------------------

// An EXIF block with orientation, camera model and date, and, when given, the
// thumbnail in the second directory.
Bytes ExifApp1(const Bytes& thumbnail)
{
  const auto u16 = [](std::uint32_t v) {
    return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  };
  const auto u32 = [&](std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  const auto entry = [&](int tag, int format, std::uint32_t count, std::uint32_t value) {
    return u16(static_cast<std::uint32_t>(tag)) + u16(static_cast<std::uint32_t>(format)) + u32(count) + u32(value);
  };
  const Bytes model = {'Q', 'C', 'a', 'm', ' ', '1', 0};
  const Bytes date = {'2', '0', '2', '2', ':', '0', '3', ':', '0', '4', ' ', '0', '5', ':', '0', '6', ':', '0', '7', 0};
  const std::uint32_t ifd0 = 8, exif = ifd0 + 2 + 3 * 12 + 4, ifd1 = exif + 2 + 12 + 4, values = ifd1 + 2 + 2 * 12 + 4;
  const std::uint32_t modelAt = values, dateAt = modelAt + static_cast<std::uint32_t>(model.size());
  const std::uint32_t thumbnailAt = dateAt + static_cast<std::uint32_t>(date.size());
  Bytes tiff = Bytes{'I', 'I'} + u16(42) + u32(ifd0);
  tiff = tiff + u16(3) + entry(0x0112, 3, 1, 6) + entry(0x0110, 2, static_cast<std::uint32_t>(model.size()), modelAt) +
         entry(0x8769, 4, 1, exif) + u32(thumbnail.empty() ? 0 : ifd1);
  tiff = tiff + u16(1) + entry(0x9003, 2, static_cast<std::uint32_t>(date.size()), dateAt) + u32(0);
  tiff = tiff + u16(2) + entry(0x0201, 4, 1, thumbnailAt) +
         entry(0x0202, 4, 1, static_cast<std::uint32_t>(thumbnail.size())) + u32(0);
  tiff = tiff + model + date + thumbnail;
  const Bytes payload = Bytes{'E', 'x', 'i', 'f', 0, 0} + tiff;
  const std::size_t length = payload.size() + 2;
  return Bytes{0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)} + payload;
}

// The file with the section put right after its start of image.
Bytes WithSection(const Bytes& file, const Bytes& section)
{
  return Bytes(file.begin(), file.begin() + 2) + section + Bytes(file.begin() + 2, file.end());
}

TEST_F(JpegFileTest, ThumbnailDecodesAtTheLargestScaleThatStillCoversTheBox)
{
  struct Case {
    int width, height, boxWidth, boxHeight, expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {3000, 2000, 160, 120, 375, 250}, // 1/8: 375 x 250 still covers 160 x 120
      {300, 200, 160, 120, 300, 200},   // 1/2 would make 150 wide
      {100, 80, 160, 120, 100, 80},     // the box is larger than the image
      {1000, 50, 100, 100, 1000, 50},   // the height is already inside the box
      {640, 480, 160, 160, 320, 240},   // 1/4 would make it only as wide as the box
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile("main.jpg", Encode(Flat(PixelFormat::Grey8, c.width, c.height, 90)));
    Image thumbnail;
    SIZE mainSize{0, 0};
    std::unique_ptr<JpegSections> sections = std::make_unique<JpegSections>();
    EXPECT_EQ(LoadJpegThumbnail(path, thumbnail, mainSize, sections, c.boxWidth, c.boxHeight), 0);
    EXPECT_EQ(mainSize.cx, c.width);
    EXPECT_EQ(mainSize.cy, c.height);
    EXPECT_EQ(thumbnail.GetWidth(), c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(thumbnail.GetHeight(), c.expectedHeight) << c.width << "x" << c.height;
    EXPECT_EQ(thumbnail.GetViewFormat(), PixelFormat::Grey8);
    EXPECT_NEAR(PixelAt(thumbnail, 0, 0)[0], 90, 2);
    EXPECT_EQ(sections, nullptr); // no EXIF
  }
}

TEST_F(JpegFileTest, ExifThumbnailIsUsedWhenItsShapeMatchesTheMainImage)
{
  const Bytes landscapeThumbnail = Encode(Flat(PixelFormat::Grey8, 160, 120, 40));
  const Bytes squareThumbnail = Encode(Flat(PixelFormat::Grey8, 120, 120, 60));

  struct Case {
    const char* name;
    int mainWidth, mainHeight;
    Bytes thumbnail;
    int expectedWidth, expectedHeight, expectedGrey;
  };
  const Case cases[] = {
      {"landscape on landscape", 320, 240, landscapeThumbnail, 160, 120, 40},
      {"square on portrait", 480, 640, squareThumbnail, 120, 120, 60},
      // Turned the other way: the main image at 1/2 instead.
      {"landscape on portrait", 480, 640, landscapeThumbnail, 240, 320, 200},
      // Not a JPEG: the main image again.
      {"damaged thumbnail", 320, 240, Bytes{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3}, 320, 240, 200},
      {"no thumbnail", 320, 240, Bytes{}, 320, 240, 200},
  };
  for (const Case& c : cases) {
    const Bytes main = Encode(Flat(PixelFormat::Grey8, c.mainWidth, c.mainHeight, 200));
    const std::string path = WriteFile("exif.jpg", WithSection(main, ExifApp1(c.thumbnail)));
    Image thumbnail;
    SIZE mainSize{0, 0};
    std::unique_ptr<JpegSections> sections;
    EXPECT_EQ(LoadJpegThumbnail(path, thumbnail, mainSize, sections, 160, 120), 0) << c.name;
    EXPECT_EQ(mainSize.cx, c.mainWidth) << c.name;
    EXPECT_EQ(mainSize.cy, c.mainHeight) << c.name;
    EXPECT_EQ(thumbnail.GetWidth(), c.expectedWidth) << c.name;
    EXPECT_EQ(thumbnail.GetHeight(), c.expectedHeight) << c.name;
    EXPECT_NEAR(PixelAt(thumbnail, 2, 2)[0], c.expectedGrey, 2) << c.name;
    // The sections stay with the caller whatever was decoded.
    ASSERT_NE(sections, nullptr) << c.name;
    EXPECT_EQ(sections->GetInfo().orientation, 6);
    ImageFileInfo info;
    info.sections = std::move(sections);
    EXPECT_EQ(info.GetCameraModel(), "QCam 1");
    EXPECT_EQ(info.GetExifDateTime(), "2022:03:04 05:06:07");
  }
}

// A photograph on a failing share: a read error inside its EXIF block costs
// the EXIF thumbnail, not the picture, which the main image gives, and keeps
// nothing of the block it cut (the list asks for it again and again).
TEST_F(JpegFileTest, ReadErrorInTheExifBlockFallsBackToTheMainImageAndKeepsNothingOfIt)
{
  const Bytes main = Encode(Flat(PixelFormat::Grey8, 32, 24, 200));
  const std::string path = WriteFile("share.jpg", WithSection(main, ExifApp1(Bytes(60000, 0x11))));
  InjectedFileFaults faults(folder_.Path().string());
  faults.FailReadsAfter(2000);
  // The first pass warms up whatever the first error of the process sets up
  // for good; the second is counted.
  std::int64_t kept = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const std::int64_t before = static_cast<std::int64_t>(HeapInUse());
    {
      Image thumbnail;
      SIZE mainSize{0, 0};
      std::unique_ptr<JpegSections> sections;
      EXPECT_EQ(LoadJpegThumbnail(path, thumbnail, mainSize, sections, 160, 120), 0);
      EXPECT_EQ(mainSize.cx, 32);
      EXPECT_EQ(thumbnail.GetWidth(), 32);
      EXPECT_NEAR(PixelAt(thumbnail, 2, 2)[0], 200, 2);
    }
    kept = static_cast<std::int64_t>(HeapInUse()) - before;
  }
  EXPECT_LT(kept, 1000);
}

TEST_F(JpegFileTest, ThumbnailFailures)
{
  Image thumbnail;
  SIZE mainSize{0, 0};
  std::unique_ptr<JpegSections> sections;
  EXPECT_EQ(LoadJpegThumbnail(PathOf("none.jpg"), thumbnail, mainSize, sections, 160, 120),
            static_cast<int>(kErrInvalidArgument));
  EXPECT_EQ(sections, nullptr);

  // A damaged main image is thrown; the file is closed on the way.
  const std::string bad = WriteFile("bad.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0xFF, 0xD9});
  try {
    LoadJpegThumbnail(bad, thumbnail, mainSize, sections, 160, 120);
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), kErrJpegLibrary);
  }

  const Bytes twoComponents = EncodeWithLibrary(8, 8, 2, JCS_UNKNOWN, Bytes(8 * 8 * 2, 77));
  EXPECT_EQ(LoadJpegThumbnail(WriteFile("two.jpg", twoComponents), thumbnail, mainSize, sections, 160, 120),
            static_cast<int>(kErrJpegComponents));
}

// --- Rows straight in the image's byte order ------------------------------------------
//
// The codec hands colour rows to the library in B, G, R order and several at a
// time. These tests hold it to what decoding R, G, B rows one at a time and
// exchanging R and B gives, and to the bytes such rows give when encoded.

struct JpegVariant {
  const char* name;
  int width;
  int height;
  int components; // 1 grey, 3 colour, 4 CMYK
  int hSampling;  // of the first component; 2, 2 is 4:2:0
  int vSampling;
  int restartRows;
  bool progressive;
};

// A picture with edges and noise, so that every part of the decoder works.
Bytes VariantSamples(const JpegVariant& v)
{
  Bytes samples(static_cast<std::size_t>(v.width) * v.height * v.components);
  std::uint32_t noise = 99;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x)
      for (int c = 0; c < v.components; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const int edge = ((x / 7 + y / 5) % 3) * 60;
        samples[(static_cast<std::size_t>(y) * v.width + x) * v.components + c] =
            static_cast<std::uint8_t>(std::clamp(x * 2 + y - c * 40 + edge + static_cast<int>(noise >> 28), 0, 255));
      }
  return samples;
}

Bytes EncodeVariant(const JpegVariant& v)
{
  const Bytes samples = VariantSamples(v);
  jpeg_compress_struct c{};
  TestJpegError error;
  c.err = jpeg_std_error(&error.library);
  error.library.error_exit = TestErrorExit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(v.width);
  c.image_height = static_cast<JDIMENSION>(v.height);
  c.input_components = v.components;
  c.in_color_space = v.components == 1 ? JCS_GRAYSCALE : v.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  c.comp_info[0].h_samp_factor = v.hSampling;
  c.comp_info[0].v_samp_factor = v.vSampling;
  c.restart_in_rows = v.restartRows;
  if (v.progressive)
    jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data()) + c.next_scanline * v.width * v.components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

// The decode as it was: R, G, B (or C, M, Y, K) rows one at a time, turned
// into the image's layout afterwards. `scale` above 0 takes the thumbnail
// settings. Returns width x height x 1 or 3 bytes.
Bytes DecodeRgbRowByRow(const Bytes& file, unsigned scale, int* width, int* height)
{
  jpeg_decompress_struct d{};
  TestJpegError error;
  d.err = jpeg_std_error(&error.library);
  error.library.error_exit = TestErrorExit;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&d);
    return {};
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  if (scale > 0) {
    d.scale_num = 1;
    d.scale_denom = scale;
    d.dct_method = JDCT_IFAST;
    d.do_fancy_upsampling = FALSE;
    d.do_block_smoothing = FALSE;
    jpeg_calc_output_dimensions(&d);
  }
  jpeg_start_decompress(&d);
  const int w = static_cast<int>(d.output_width);
  const int n = d.output_components;
  const int outBytes = n == 1 ? 1 : 3;
  Bytes buffer(static_cast<std::size_t>(w) * n);
  Bytes pixels;
  Bytes row(static_cast<std::size_t>(w) * outBytes);
  while (d.output_scanline < d.output_height) {
    JSAMPROW target = buffer.data();
    jpeg_read_scanlines(&d, &target, 1);
    if (n == 4)
      CmykRowToBgr(row.data(), buffer.data(), w);
    else if (n == 3)
      CopyRgbToBgr24(row.data(), buffer.data(), w);
    else
      row = buffer;
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  *width = w;
  *height = static_cast<int>(d.output_height);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pixels;
}

// The encode as it was: B, G, R rows turned into R, G, B one at a time.
Bytes EncodeRgbRowByRow(Image& image, const JpegOptions& options)
{
  const bool grey = image.GetViewFormat() == PixelFormat::Grey8;
  jpeg_compress_struct c{};
  TestJpegError error;
  c.err = jpeg_std_error(&error.library);
  error.library.error_exit = TestErrorExit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(image.GetWidth());
  c.image_height = static_cast<JDIMENSION>(image.GetHeight());
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, options.quality, TRUE);
  c.optimize_coding = options.optimize ? TRUE : FALSE;
  if (options.progressive)
    jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  Bytes buffer(static_cast<std::size_t>(image.GetWidth()) * 3);
  while (c.next_scanline < c.image_height) {
    std::uint8_t* row = nullptr;
    EXPECT_TRUE(Succeeded(image.LockRow(&row, static_cast<int>(c.next_scanline), 0, -1)));
    JSAMPROW samples = row;
    if (!grey) {
      CopyBgrToRgb24(row, buffer.data(), image.GetWidth());
      samples = buffer.data();
    }
    image.UnlockRow(static_cast<int>(c.next_scanline));
    jpeg_write_scanlines(&c, &samples, 1);
  }
  jpeg_finish_compress(&c);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

// Rows go to and from the library without an allocation of their own: a
// picture ten times as tall costs no more allocations, read or written, also
// through a view that converts its rows.
TEST(JpegFile, RowsCostNoAllocationsOfTheirOwn)
{
  const auto readCount = [](int height) {
    const Bytes file = Encode(Gradient(PixelFormat::Bgr24, 40, height));
    return imaging_test::CountAllocations([&] {
      Image decoded;
      Decode(file, decoded);
    });
  };
  EXPECT_GE(readCount(16), 1);
  EXPECT_EQ(readCount(160), readCount(16));

  const RGBQUAD palette[2] = {{10, 200, 30, 0}, {250, 5, 120, 0}};
  const auto writeCount = [&palette](std::int32_t format, int height) {
    Image image = format == PixelFormat::Indexed8
                      ? MakeImage(
                            format, 40, height, [](int, int, std::uint8_t* p) { *p = 1; }, palette, 2)
                      : Gradient(format, 40, height);
    return imaging_test::CountAllocations([&] {
      MemoryStream stream;
      WriteJpegStream(nullptr, stream, image, nullptr);
    });
  };
  for (const std::int32_t format : {PixelFormat::Grey8, PixelFormat::Bgr24, PixelFormat::Indexed8}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    EXPECT_GE(writeCount(format, 16), 0);
    EXPECT_EQ(writeCount(format, 160), writeCount(format, 16));
  }
}

const JpegVariant kJpegVariants[] = {
    {"grey", 61, 37, 1, 1, 1, 0, false},         {"colour 4:2:0", 77, 45, 3, 2, 2, 0, false},
    {"colour 4:2:2", 50, 33, 3, 2, 1, 0, false}, {"colour 4:4:4", 67, 29, 3, 1, 1, 0, false},
    {"CMYK", 40, 35, 4, 1, 1, 0, false},         {"restart markers", 83, 70, 3, 2, 2, 1, false},
    {"progressive", 71, 53, 3, 2, 2, 0, true},   {"progressive grey", 33, 47, 1, 1, 1, 0, true},
    {"one row", 90, 1, 3, 2, 2, 0, false},
};

TEST_F(JpegFileTest, DecodedPixelsEqualTheRowByRowRgbDecode)
{
  for (const JpegVariant& v : kJpegVariants) {
    SCOPED_TRACE(v.name);
    const Bytes file = EncodeVariant(v);
    ASSERT_FALSE(file.empty());
    int width = 0;
    int height = 0;
    const Bytes expected = DecodeRgbRowByRow(file, 0, &width, &height);
    Image decoded;
    // A picture already there is written over, not mixed in.
    decoded.CreateBgr24(width, height, nullptr);
    ASSERT_EQ(Decode(file, decoded), 0u);
    EXPECT_EQ(decoded.GetViewFormat(), v.components == 1 ? PixelFormat::Grey8 : PixelFormat::Bgr24);
    EXPECT_EQ(decoded.GetWidth(), width);
    EXPECT_EQ(decoded.GetHeight(), height);
    EXPECT_TRUE(Pixels(decoded) == expected);

    // Thumbnails: reduced scales, the fast transform and plain upsampling.
    const std::string path = WriteFile("variant.jpg", file);
    for (const int box : {8, 20, 1000}) {
      SIZE mainSize{0, 0};
      std::unique_ptr<JpegSections> sections;
      Image thumbnail;
      ASSERT_EQ(LoadJpegThumbnail(path, thumbnail, mainSize, sections, box, box), 0);
      int scale = 1;
      while (scale < 8 && (v.width + scale - 1) / scale != thumbnail.GetWidth())
        scale *= 2;
      const Bytes thumbExpected = DecodeRgbRowByRow(file, static_cast<unsigned>(scale), &width, &height);
      ASSERT_EQ(thumbnail.GetWidth(), width) << "box " << box;
      ASSERT_EQ(thumbnail.GetHeight(), height) << "box " << box;
      EXPECT_TRUE(Pixels(thumbnail) == thumbExpected) << "box " << box;
    }
  }
}

TEST(JpegFile, EncodedBytesEqualTheRowByRowRgbEncode)
{
  JpegOptions standard;
  JpegOptions optimized;
  optimized.optimize = true;
  optimized.quality = 60;
  JpegOptions progressive;
  progressive.progressive = true;
  progressive.quality = 95;
  for (const JpegVariant& v : kJpegVariants) {
    if (v.components == 4)
      continue;
    SCOPED_TRACE(v.name);
    Image image = MakeImage(v.components == 1 ? PixelFormat::Grey8 : PixelFormat::Bgr24, v.width, v.height,
                            [samples = VariantSamples(v), &v](int x, int y, std::uint8_t* p) {
                              std::memcpy(p, &samples[(static_cast<std::size_t>(y) * v.width + x) * v.components],
                                          static_cast<std::size_t>(v.components));
                            });
    for (const JpegOptions* options : {&standard, &optimized, &progressive})
      EXPECT_TRUE(Encode(image, *options) == EncodeRgbRowByRow(image, *options));
  }
  // A view that converts its rows (palette colours) goes the same way.
  const RGBQUAD palette[2] = {{10, 200, 30, 0}, {250, 5, 120, 0}};
  Image indexed = MakeImage(
      PixelFormat::Indexed8, 45, 21, [](int x, int y, std::uint8_t* p) { *p = static_cast<std::uint8_t>((x ^ y) & 1); },
      palette, 2);
  Image seen(indexed);
  ASSERT_TRUE(Succeeded(seen.ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly)));
  EXPECT_TRUE(Encode(indexed, standard) == EncodeRgbRowByRow(seen, standard));
}

} // namespace
