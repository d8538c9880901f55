/*
 * Checks the PNG reader and writer against libpng, so that a mistake shared by both cannot cancel
 * itself out. For reading, a PngSpec is encoded by libpng into bytes, put in a memory stream and
 * read by ReadPngStream; for writing, the stream's contents are decoded by libpng or taken apart
 * chunk by chunk, and often read back as well. Failures come from cut or altered files, from a
 * stream with a byte budget and from progress callbacks that cancel. Tests compare numeric codes,
 * which reach the caller as a result in some cases and as a CBException in others.
 */
#include "imaging/core/PngFile.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "tests/TempFolder.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using imaging_test::CancelAtOnce;
using imaging_test::CancelOnThird;
using imaging_test::Contents;
using imaging_test::FileBytes;
using imaging_test::Fill;
using imaging_test::PaletteEntry;
using imaging_test::PatternImage;
using imaging_test::ViewRow;

using Bytes = std::vector<std::uint8_t>;

// --- Fixtures written and read with libpng itself ----------------------------

struct PngSpec {
  // The defaults describe a 1x1 grey image of 8 bits, and tests set what differs. There must be
  // `height` rows of full packed length, because libpng reads them through bare pointers and
  // cannot check their size.
  int width = 1;
  int height = 1;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_GRAY;
  bool interlaced = false;
  std::vector<png_color> palette;
  Bytes transparency;
  std::vector<Bytes> rows; // the file's rows, packed as libpng takes them
};

// The io pointer is the one handed to png_set_write_fn, here the output vector.
void AppendToBytes(png_structp png, png_bytep data, size_t length)
{
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Has to exist although it does nothing: with a null flush function libpng may fall back to its
// stdio one, which would take the vector for a FILE.
void NoFlush(png_structp) {}

// Writes the file into `out`; false when libpng refuses the layout.
bool EncodePngInto(const PngSpec& s, Bytes& out, std::vector<png_bytep>& rowPointers)
{
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point. The vectors belong to the caller, so
  // the jump skips no destructor in this frame, and `png` and `info` are not changed after it is
  // set, so they are still valid for the clean-up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendToBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
               s.colorType, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty())
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.transparency.empty())
    png_set_tRNS(png, info, s.transparency.data(), static_cast<int>(s.transparency.size()), nullptr);
  // Puts out the chunks that come before the image data, so header, palette and transparency must
  // have been set by now.
  png_write_info(png, info);
  // Runs all seven passes itself when the file is interlaced, taking the same full rows each time.
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Bytes EncodePng(const PngSpec& s)
{
  // A copy, because libpng takes pointers to non-const rows. The vector is not resized once the
  // pointers are gathered, so they stay good for the whole write.
  std::vector<Bytes> rows = s.rows;
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows)
    pointers.push_back(row.data());
  Bytes out;
  // A refusal fails the test but does not stop it; the caller gets whatever bytes were written up
  // to then.
  if (!EncodePngInto(s, out, pointers))
    ADD_FAILURE() << "libpng refused the fixture";
  return out;
}

struct Decoded {
  // Colour type and interlace start at -1 because 0 is a real value for both, grey and not
  // interlaced.
  int width = 0, height = 0, bitDepth = 0, colorType = -1, interlace = -1, paletteCount = 0;
  std::vector<png_color> palette;
  std::vector<Bytes> rows;
};

void ReadFromBytes(png_structp png, png_bytep data, size_t length)
{
  // The cursor pairs the file with the offset of the next unread byte.
  auto* cursor = static_cast<std::pair<const Bytes*, std::size_t>*>(png_get_io_ptr(png));
  // png_error does not return, so a request past the end never gets to the copy below.
  if (cursor->second + length > cursor->first->size())
    png_error(png, "short");
  std::memcpy(data, cursor->first->data() + cursor->second, length);
  cursor->second += length;
}

bool DecodePngInto(const Bytes& file, Decoded& d, std::vector<png_bytep>& pointers, std::vector<Bytes>& rows)
{
  std::pair<const Bytes*, std::size_t> cursor{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // As in the encoder, errors jump back here, and the row buffers live in the caller so that the
  // jump passes over nothing that needs destroying.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, ReadFromBytes);
  png_read_info(png, info);
  d.width = static_cast<int>(png_get_image_width(png, info));
  d.height = static_cast<int>(png_get_image_height(png, info));
  d.bitDepth = png_get_bit_depth(png, info);
  d.colorType = png_get_color_type(png, info);
  d.interlace = png_get_interlace_type(png, info);
  // The caller's buffers hold 64 rows of 256 bytes. This must be checked before any row is read,
  // since libpng writes through the pointers without knowing the limit.
  if (d.height > 64 || png_get_rowbytes(png, info) > 256)
    png_error(png, "larger than the test's buffers");
  png_colorp palette = nullptr;
  // The palette memory belongs to `info`, so it is copied out before the structures are destroyed.
  if (png_get_PLTE(png, info, &palette, &d.paletteCount))
    d.palette.assign(palette, palette + d.paletteCount);
  // Rows are sized before the jump point could be taken again.
  for (int y = 0; y < d.height; ++y)
    pointers[static_cast<std::size_t>(y)] = rows[static_cast<std::size_t>(y)].data();
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

Decoded DecodePng(const Bytes& file)
{
  Decoded d;
  // Room for the largest rows these tests write.
  std::vector<Bytes> rows(64, Bytes(4 * 64));
  std::vector<png_bytep> pointers(64);
  if (!DecodePngInto(file, d, pointers, rows))
    ADD_FAILURE() << "libpng could not read the file";
  // The packed row length from the header: samples per pixel times depth times width, rounded up
  // to whole bytes. A 1-bit row of 13 pixels takes (13 + 7) / 8 = 2 bytes, and the rest of the 256
  // byte buffer is cut off so that rows can be compared whole.
  const std::size_t rowBytes = (static_cast<std::size_t>(d.width) * d.bitDepth *
                                    (d.colorType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                                     : d.colorType == PNG_COLOR_TYPE_RGB        ? 3
                                     : d.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                                : 1) +
                                7) /
                               8;
  for (int y = 0; y < d.height; ++y)
    d.rows.emplace_back(rows[static_cast<std::size_t>(y)].begin(),
                        rows[static_cast<std::size_t>(y)].begin() + static_cast<std::ptrdiff_t>(rowBytes));
  return d;
}

// --- Reading through our streams -----------------------------------------------

// The code ReadPngStream returned or threw.
std::uint32_t ReadInto(const Bytes& file, Image& image, ProgressContext* progress = nullptr)
{
  MemoryStream stream;
  Fill(stream, file);
  try {
    // Folding both ways of failing into one number lets a table of cases name the code alone; 0
    // means the file was read. Tests that care how a failure arrives call ReadPngStream
    // themselves.
    return ReadPngStream(progress, stream, image).GetCode();
  } catch (const CBException& e) {
    return e.GetCode();
  }
}

// Entry i is red 10 * i, green 100 + i, blue 255 - i, so a swap of red and blue shows. Red would
// wrap from entry 26 on; the tests ask for at most 12.
std::vector<png_color> Colours(int n)
{
  std::vector<png_color> palette;
  for (int i = 0; i < n; ++i)
    palette.push_back(
        png_color{static_cast<png_byte>(10 * i), static_cast<png_byte>(100 + i), static_cast<png_byte>(255 - i)});
  return palette;
}

TEST(ReadPngStream, EveryAcceptedLayout)
{
  struct Case {
    const char* name;
    PngSpec spec;
    std::int32_t format;
    Bytes row0; // the image's first row
  };
  // The height stays at its default of 1, which matches the single row.
  const auto spec = [](int width, int depth, int type, Bytes row) {
    PngSpec s;
    s.width = width;
    s.bitDepth = depth;
    s.colorType = type;
    s.rows = {std::move(row)};
    return s;
  };
  // Grey of 1 and 4 bits is expected as an indexed format with its bits unchanged. Colour rows are
  // expected with red and blue exchanged in each pixel, so 1, 2, 3 becomes 3, 2, 1, while alpha
  // keeps its place.
  std::vector<Case> cases = {
      {"grey 1", spec(10, 1, PNG_COLOR_TYPE_GRAY, {0xA5, 0x40}), PixelFormat::Indexed1, {0xA5, 0x40}},
      {"grey 4", spec(3, 4, PNG_COLOR_TYPE_GRAY, {0x1F, 0x80}), PixelFormat::Indexed4, {0x1F, 0x80}},
      {"grey 8", spec(3, 8, PNG_COLOR_TYPE_GRAY, {0, 128, 255}), PixelFormat::Grey8, {0, 128, 255}},
      {"grey alpha",
       spec(2, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {10, 20, 30, 40}),
       PixelFormat::GreyAlpha16,
       {10, 20, 30, 40}},
      {"palette 1", spec(9, 1, PNG_COLOR_TYPE_PALETTE, {0xFF, 0x80}), PixelFormat::Indexed1, {0xFF, 0x80}},
      {"palette 4", spec(3, 4, PNG_COLOR_TYPE_PALETTE, {0xB1, 0x20}), PixelFormat::Indexed4, {0xB1, 0x20}},
      {"palette 8", spec(3, 8, PNG_COLOR_TYPE_PALETTE, {0, 2, 1}), PixelFormat::Indexed8, {0, 2, 1}},
      {"palette 8 with tRNS", spec(3, 8, PNG_COLOR_TYPE_PALETTE, {0, 2, 1}), PixelFormat::Indexed8, {0, 2, 1}},
      {"rgb", spec(2, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}), PixelFormat::Bgr24, {3, 2, 1, 6, 5, 4}},
      {"rgba",
       spec(2, 8, PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 4, 5, 6, 7, 0}),
       PixelFormat::Bgra32,
       {3, 2, 1, 4, 7, 6, 5, 0}},
  };
  // Palettes are given by position, so cases 4 to 7 must remain the palette layouts when the table
  // is changed.
  cases[4].spec.palette = Colours(2);
  // Twelve entries, fewer than the 16 that 4 bits can name, so that the count check below tells
  // the file's own count from a full table. The row's indexes 11, 1 and 2 all lie inside it.
  cases[5].spec.palette = Colours(12);
  cases[6].spec.palette = Colours(3);
  cases[7].spec.palette = Colours(3);
  cases[7].spec.transparency = {0, 128, 255};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    ASSERT_EQ(ReadInto(EncodePng(c.spec), image), 0u);
    EXPECT_EQ(image.GetViewFormat(), c.format);
    EXPECT_EQ(image.GetWidth(), c.spec.width);
    EXPECT_EQ(ViewRow(image, 0, c.row0.size()), c.row0);
  }

  // Palettes: a file's own entries; black and white for 1-bit grey; a grey
  // scale of 16 levels for 4-bit grey.
  Image image;
  ASSERT_EQ(ReadInto(EncodePng(cases[5].spec), image), 0u);
  EXPECT_EQ(image.GetPaletteCount(), 12);
  // PaletteEntry lists blue first: entry 11 of Colours is red 110, green 111, blue 244.
  EXPECT_EQ(PaletteEntry(image, 11), (Bytes{244, 111, 110}));
  // Read into an image that already has the size and format, with a palette
  // of its own: the image is made anew.
  PngSpec coloured = cases[0].spec;
  coloured.colorType = PNG_COLOR_TYPE_PALETTE;
  coloured.palette = Colours(2);
  ASSERT_EQ(ReadInto(EncodePng(coloured), image), 0u);
  // Made from the coloured image before the next read replaces that one. It must still show entry
  // 1 as blue 254, green 101, red 10 afterwards, so the read may not put black and white into a
  // palette the two have in common.
  Image sharer(image);
  ASSERT_EQ(ReadInto(EncodePng(cases[0].spec), image), 0u);
  EXPECT_EQ(PaletteEntry(image, 0), (Bytes{0, 0, 0}));
  EXPECT_EQ(PaletteEntry(image, 1), (Bytes{255, 255, 255}));
  EXPECT_EQ(PaletteEntry(sharer, 1), (Bytes{254, 101, 10}));
  ASSERT_EQ(ReadInto(EncodePng(cases[1].spec), image), 0u);
  EXPECT_EQ(image.GetPaletteCount(), 16);
  // Sixteen levels spread over the full range in steps of 17: 0, 17, 136 and 255 for the entries
  // tried.
  for (int i : {0, 1, 8, 15})
    EXPECT_EQ(PaletteEntry(image, i), Bytes(3, static_cast<std::uint8_t>(17 * i))) << i;
  // The transparency chunk is not used: the palette image reads opaque.
  ASSERT_EQ(ReadInto(EncodePng(cases[7].spec), image), 0u);
  // The file gives this entry alpha 0, yet its colour comes through unchanged.
  EXPECT_EQ(PaletteEntry(image, 0), (Bytes{255, 100, 0}));
  EXPECT_FALSE(PixelFormat::HasAlpha(image.GetViewFormat()));
}

// The code stays 551; the reason that tells the user why is left with the
// thread, and a damaged file or one that reads leaves none.
TEST(ReadPngStream, LayoutsWithoutAPixelFormatAreRefusedWith551)
{
  struct Case {
    const char* name;
    int depth, type, channels;
    // Also decides the expected code: kRefusalNone means the layout reads with 0, and anything
    // else means 551 and an image without pixels.
    int refusal;
  };
  const Case cases[] = {
      {"grey 2", 2, PNG_COLOR_TYPE_GRAY, 1, kRefusalPngDepth},
      {"grey 16", 16, PNG_COLOR_TYPE_GRAY, 1, kRefusalPng16Bit},
      {"palette 2", 2, PNG_COLOR_TYPE_PALETTE, 1, kRefusalPngDepth},
      {"grey alpha 16", 16, PNG_COLOR_TYPE_GRAY_ALPHA, 2, kRefusalPng16Bit},
      {"rgb 16", 16, PNG_COLOR_TYPE_RGB, 3, kRefusalPng16Bit},
      {"rgba 16", 16, PNG_COLOR_TYPE_RGB_ALPHA, 4, kRefusalPng16Bit},
      {"rgba 8", 8, PNG_COLOR_TYPE_RGB_ALPHA, 4, kRefusalNone},
  };
  for (const Case& c : cases) {
    // The reason outlives the call that left it, so without this one from the previous case could
    // pass for this one's.
    SetLastImageRefusal(kRefusalNone);
    PngSpec spec;
    spec.width = 2;
    spec.bitDepth = c.depth;
    spec.colorType = c.type;
    // Two pixels rounded up to whole bytes: 2-bit grey needs (4 + 7) / 8 = 1 byte, 16-bit RGBA
    // (128 + 7) / 8 = 16.
    spec.rows = {Bytes(static_cast<std::size_t>(2 * c.depth * c.channels + 7) / 8, 0x5A)};
    if (c.type == PNG_COLOR_TYPE_PALETTE)
      spec.palette = Colours(4);
    Image image;
    EXPECT_EQ(ReadInto(EncodePng(spec), image), c.refusal != kRefusalNone ? 551u : 0u) << c.name;
    EXPECT_EQ(image.HasPixels(), c.refusal == kRefusalNone) << c.name;
    EXPECT_EQ(GetLastImageRefusal(), c.refusal) << c.name;
  }
  SetLastImageRefusal(kRefusalNone);
  Image image;
  // Not a PNG at all: the same code as a refused layout, but with no reason left, which is how the
  // two are told apart.
  EXPECT_EQ(ReadInto(Bytes(64, 'x'), image), 551u);
  EXPECT_EQ(GetLastImageRefusal(), kRefusalNone);
}

// Counts every position report (one per row and pass) through either callback.
int CountReports(ProgressContext& context)
{
  // The user word carries the address of the test's counter. Returning 0 lets the work go on.
  ++*static_cast<int*>(context.GetUserWord1());
  return 0;
}

TEST(ReadPngStream, Adam7ReadsLikeItsNonInterlacedTwin)
{
  for (int type : {PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY}) {
    for (int depth : {1, 8}) {
      // PNG has no RGBA layout of 1 bit.
      if (type == PNG_COLOR_TYPE_RGB_ALPHA && depth == 1)
        continue;
      SCOPED_TRACE(testing::Message() << "type " << type << " depth " << depth);
      PngSpec spec;
      spec.width = 13;
      spec.height = 11;
      spec.bitDepth = depth;
      spec.colorType = type;
      const int channels = type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
      const std::size_t rowBytes = (static_cast<std::size_t>(13) * depth * channels + 7) / 8;
      for (int y = 0; y < 11; ++y) {
        Bytes row(rowBytes);
        for (std::size_t i = 0; i < rowBytes; ++i)
          row[i] = static_cast<std::uint8_t>(i * 29 + y * 7);
        spec.rows.push_back(row);
      }
      Image plain;
      ASSERT_EQ(ReadInto(EncodePng(spec), plain), 0u);
      // The same rows are encoded a second time with this one setting changed, which makes the
      // plain image the reference for every pixel.
      spec.interlaced = true;
      const Bytes interlacedFile = EncodePng(spec);
      // Makes sure the fixture really is interlaced; otherwise the comparison below would prove
      // nothing.
      ASSERT_EQ(DecodePng(interlacedFile).interlace, PNG_INTERLACE_ADAM7);

      ProgressContext root;
      int reports = 0;
      root.SetUserWord1(&reports);
      root.SetProgressCallback(CountReports);
      root.SetCancelCallback(CountReports);
      Image interlaced;
      ASSERT_EQ(ReadInto(interlacedFile, interlaced, &root), 0u);
      // One report for each of the 11 rows in each of the 7 passes, 77 in all, including rows that
      // get no new pixels in a pass.
      EXPECT_EQ(reports, 7 * 11);
      for (int y = 0; y < 11; ++y)
        EXPECT_EQ(ViewRow(interlaced, y, rowBytes), ViewRow(plain, y, rowBytes)) << y;
    }
  }
}

Bytes SmallRgb()
{
  // Four rows of 12 bytes, filled with 0, 40, 80 and 120.
  PngSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.colorType = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < 4; ++y)
    spec.rows.push_back(Bytes(12, static_cast<std::uint8_t>(y * 40)));
  return EncodePng(spec);
}

// The offset of a chunk's type bytes in a file.
std::size_t ChunkAt(const Bytes& file, const char* type)
{
  // The search starts behind the 8 byte signature, so the 0 returned for a missing chunk cannot be
  // a real offset.
  for (std::size_t i = 8; i + 4 <= file.size(); ++i)
    if (std::memcmp(file.data() + i, type, 4) == 0)
      return i;
  return 0;
}

TEST(ReadPngStream, DamagedAndShortFilesGiveCodes)
{
  const Bytes good = SmallRgb();
  Image image;
  ASSERT_EQ(ReadInto(good, image), 0u);

  // These offsets point at the type bytes. A chunk's length lies in the 4 bytes before them and
  // its data starts 4 bytes after them.
  const std::size_t idat = ChunkAt(good, "IDAT");
  const std::size_t iend = ChunkAt(good, "IEND");
  ASSERT_GT(idat, 0u);
  ASSERT_GT(iend, idat);
  struct Case {
    const char* name;
    Bytes file;
    std::uint32_t code;
  };
  std::vector<Case> cases;
  // A file that ends too early is expected to give 202, and one whose bytes are there but wrong
  // 551.
  cases.push_back({"empty", {}, 202});
  cases.push_back({"signature only", Bytes(good.begin(), good.begin() + 8), 202});
  cases.push_back(
      {"cut inside the image data", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(idat + 10)), 202});
  // Four bytes before the type is where the end chunk's length begins, so the file stops right
  // after a complete data chunk.
  cases.push_back({"no end chunk", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(iend - 4)), 202});
  cases.push_back({"no PNG", Bytes(good.size(), 'x'), 551});
  Bytes badHeaderCrc = good;
  // The signature takes 8 bytes, length and type 8 and the header's data 13, so byte 29 is the
  // first of the header's checksum.
  badHeaderCrc[29] ^= 0xFF;
  cases.push_back({"header CRC", badHeaderCrc, 551});
  Bytes badData = good;
  // The chunk's data starts at idat + 4 with the two byte zlib header, so this changes the first
  // byte of the compressed stream behind it.
  badData[idat + 6] ^= 0x55;
  cases.push_back({"damaged data", badData, 551});
  for (const Case& c : cases) {
    Image target;
    EXPECT_EQ(ReadInto(c.file, target), c.code) << c.name;
  }
}

// A memory stream that fails with `code` once `budget` bytes have gone through.
class FailingStream : public MemoryStream {
public:
  FailingStream(std::size_t budget, std::uint32_t code) : budget_(budget), code_(code) {}
  std::size_t Read(void* buffer, std::size_t count, bool exact) override
  {
    // The budget is charged before the base class is called, so a call that fails moves no bytes
    // at all.
    Spend(count);
    return MemoryStream::Read(buffer, count, exact);
  }
  void Write(const void* data, std::size_t count) override
  {
    Spend(count);
    MemoryStream::Write(data, count);
  }
  // Lets a test fill the stream, which also spends budget, and then set the limit that matters.
  void SetBudget(std::size_t budget) { budget_ = budget; }
  // Compared with each other at the end of a test to see that the code under test closed what it
  // opened, also when it failed.
  int opens = 0;
  int closes = 0;
  void Open(int mode) override
  {
    ++opens;
    MemoryStream::Open(mode);
  }
  void Close() override
  {
    ++closes;
    MemoryStream::Close();
  }

private:
  void Spend(std::size_t count)
  {
    // Compared before subtracting, since the unsigned budget would wrap round to a huge value. A
    // call that fails leaves the budget as it was.
    if (count > budget_)
      throw CBException(code_);
    budget_ -= count;
  }
  std::size_t budget_;
  std::uint32_t code_;
};

TEST(ReadPngStream, AStreamFailureCrossesTheLibraryAsItsOwnCode)
{
  const Bytes file = SmallRgb();
  // The largest size_t stands for no limit while the file is put in.
  FailingStream stream(static_cast<std::size_t>(-1), 208);
  Fill(stream, file);
  // More than the 33 bytes of signature and header chunk, but less than the whole file, so the
  // reading cannot finish.
  stream.SetBudget(60);
  Image image;
  std::uint32_t thrown = 0;
  try {
    ReadPngStream(nullptr, stream, image).GetCode();
  } catch (const CBException& e) {
    thrown = e.GetCode();
  }
  // The stream's own 208 must arrive, not the 551 that stands for a file libpng rejects.
  EXPECT_EQ(thrown, 208u);
  EXPECT_EQ(stream.opens, stream.closes);
}

TEST(ReadPngStream, CancelGives100AndClosesTheStream)
{
  // Used here for its open and close counts; the budget is never reached, so its code plays no
  // part.
  FailingStream stream(static_cast<std::size_t>(-1), 0);
  Fill(stream, SmallRgb());
  ProgressContext root;
  int calls = 0;
  root.SetUserWord1(&calls);
  root.SetProgressCallback(CancelOnThird);
  root.SetCancelCallback(CancelOnThird);
  Image image;
  EXPECT_EQ(ReadPngStream(&root, stream, image).GetCode(), 100u);
  // No further report is made after the call that cancelled.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(stream.opens, stream.closes);
}

// --- Writing -----------------------------------------------------------------

std::uint32_t BigEndian32(const Bytes& file, std::size_t at)
{
  // Each byte is widened before it is shifted, because as a plain int a first byte of 0x80 or more
  // would overflow at 24 bits.
  return (std::uint32_t{file[at]} << 24) | (std::uint32_t{file[at + 1]} << 16) | (std::uint32_t{file[at + 2]} << 8) |
         file[at + 3];
}

// The types of a file's chunks in order; "?" for a chunk that runs past the end.
std::vector<std::string> ChunkTypes(const Bytes& file)
{
  std::vector<std::string> types;
  // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum, so 12 bytes must remain
  // for even an empty one, and the next starts at length + 12.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = BigEndian32(file, at);
    // Subtracting from the size, which the loop condition keeps from going below zero, avoids the
    // sum of offset and length, which could wrap for a very large length.
    if (length > file.size() - at - 12)
      return types.push_back("?"), types;
    types.emplace_back(reinterpret_cast<const char*>(file.data() + at + 4), 4);
    at += length + 12;
  }
  return types;
}

// The filter type byte of each row of a file without interlace, from its
// inflated image data.
Bytes FilterTypes(const Bytes& file, std::size_t rowBytes, int height)
{
  // The compressed stream may be spread over several data chunks, so their contents are joined
  // before inflating.
  Bytes compressed;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = BigEndian32(file, at);
    if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0)
      compressed.insert(compressed.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    at += length + 12;
  }
  // Inflated, each row is its filter byte followed by the row's bytes. A Bgr24 row of 45 pixels
  // takes 136 bytes, which puts the filter types at 0, 136, 272 and so on.
  Bytes data((rowBytes + 1) * static_cast<std::size_t>(height));
  uLongf size = static_cast<uLongf>(data.size());
  EXPECT_EQ(uncompress(data.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())), Z_OK);
  // An exact fit shows that no row is missing.
  EXPECT_EQ(size, data.size());
  Bytes types;
  for (int y = 0; y < height; ++y)
    types.push_back(data[static_cast<std::size_t>(y) * (rowBytes + 1)]);
  return types;
}

TEST(WritePngStream, EveryWritableFormatRoundTrips)
{
  struct Case {
    std::int32_t format;
    int colorType, bitDepth, paletteCount;
  };
  // The formats that PNG can hold. PremultipliedBgra32 and IndexedAlpha16 are left out because
  // saving them is refused, as a test further down checks.
  const Case cases[] = {
      {PixelFormat::Grey8, PNG_COLOR_TYPE_GRAY, 8, 0},
      {PixelFormat::GreyAlpha16, PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0},
      {PixelFormat::Bgr24, PNG_COLOR_TYPE_RGB, 8, 0},
      {PixelFormat::Bgra32, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0},
      {PixelFormat::Indexed1, PNG_COLOR_TYPE_PALETTE, 1, 2},
      {PixelFormat::Indexed4, PNG_COLOR_TYPE_PALETTE, 4, 16},
      {PixelFormat::Indexed8, PNG_COLOR_TYPE_PALETTE, 8, 256},
  };
  // Odd widths, one row, one column: the row filters' first and last bytes.
  const std::pair<int, int> sizes[] = {{11, 5}, {37, 3}, {1, 7}, {19, 1}, {1, 1}};
  for (const Case& c : cases) {
    for (const auto& [width, height] : sizes) {
      for (bool interlace : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " size " << width << "x" << height << " interlace "
                                        << interlace);
        Image image = PatternImage(c.format, width, height);
        MemoryStream stream;
        ASSERT_EQ(WritePngStream(nullptr, stream, image, interlace).GetCode(), 0u);
        const Bytes file = Contents(stream);
        const Decoded d = DecodePng(file);
        EXPECT_EQ(d.width, width);
        EXPECT_EQ(d.height, height);
        EXPECT_EQ(d.colorType, c.colorType);
        EXPECT_EQ(d.bitDepth, c.bitDepth);
        EXPECT_EQ(d.paletteCount, c.paletteCount);
        EXPECT_EQ(d.interlace, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE);
        if (c.paletteCount > 0) {
          // Entry 1 is compared by component name, so a palette written with red and blue
          // exchanged fails for any entry where the two differ.
          EXPECT_EQ(d.palette[1].red, image.GetPalette()[1].rgbRed);
          EXPECT_EQ(d.palette[1].blue, image.GetPalette()[1].rgbBlue);
        }
        // No chunk but the header, the palette of a palette image, the data
        // and the end.
        std::vector<std::string> chunks = ChunkTypes(file);
        // Merges neighbouring equal names, so the data may be split into any number of chunks; a
        // chunk repeated elsewhere still shows.
        chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
        const std::vector<std::string> expected =
            c.paletteCount ? std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}
                           : std::vector<std::string>{"IHDR", "IDAT", "IEND"};
        EXPECT_EQ(chunks, expected);
        Image back;
        ASSERT_EQ(ReadInto(file, back), 0u);
        EXPECT_EQ(back.GetViewFormat(), c.format);
        // Rounded up to whole bytes: 11 pixels of 4 bits take (44 + 7) / 8 = 6.
        const std::size_t rowBytes = (static_cast<std::size_t>(image.GetBitsPerPixel()) * width + 7) / 8;
        for (int y = 0; y < height; ++y)
          EXPECT_EQ(ViewRow(back, y, rowBytes), ViewRow(image, y, rowBytes)) << y;
      }
    }
  }
}

// Larger pictures with smooth, noisy and flat parts, where the writer's row
// filters and run-length compression all come into play, read back as they
// were, and compressed.
TEST(WritePngStream, PhotographLikePicturesRoundTripCompressed)
{
  for (const std::int32_t format :
       {PixelFormat::Grey8, PixelFormat::GreyAlpha16, PixelFormat::Bgr24, PixelFormat::Bgra32}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    constexpr int kWidth = 257;
    constexpr int kHeight = 131;
    Image image;
    ASSERT_EQ(image.Create(kWidth, kHeight, format, nullptr, nullptr, 0).GetCode(), 0u);
    const int bytes = image.GetBitsPerPixel() / 8;
    std::uint32_t noise = 5;
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = nullptr;
      ASSERT_EQ(image.LockRow(&row, y, 0, -1).GetCode(), 0u);
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < bytes; ++c) {
          // A generator with a fixed start and unsigned wrap-around, so the pictures are the same
          // on every run.
          noise = noise * 1664525u + 1013904223u;
          // The right part holds one value per channel, 200, 170, 140 and 110. The rest is a slope
          // along and down the picture plus noise from 0 to 7, the top three bits of the
          // generator; sums above 255 wrap in the cast.
          const bool flat = x > 180;
          row[x * bytes + c] =
              static_cast<std::uint8_t>(flat ? 200 - c * 30 : x / 2 + y + c * 50 + static_cast<int>(noise >> 29));
        }
      image.UnlockRow(y);
    }
    MemoryStream stream;
    ASSERT_EQ(WritePngStream(nullptr, stream, image, false).GetCode(), 0u);
    const Bytes file = Contents(stream);
    // Less than half the size of the raw pixels, which for the grey picture means below 257 * 131
    // / 2 = 16833 bytes.
    EXPECT_LT(file.size(), static_cast<std::size_t>(kWidth) * kHeight * bytes / 2);
    // The plain rows write the same file as the SIMD ones.
    ScopedProcessorVariantMode plain(kProcessorVariantNever);
    MemoryStream plainStream;
    ASSERT_EQ(WritePngStream(nullptr, plainStream, image, false).GetCode(), 0u);
    // Compares the files, not just the pixels, so the choice of filters and the compression must
    // agree as well.
    EXPECT_EQ(Contents(plainStream), file);
    Image back;
    ASSERT_EQ(ReadInto(file, back), 0u);
    ASSERT_EQ(back.GetViewFormat(), format);
    const std::size_t rowBytes = static_cast<std::size_t>(kWidth) * bytes;
    for (int y = 0; y < kHeight; ++y)
      ASSERT_EQ(ViewRow(back, y, rowBytes), ViewRow(image, y, rowBytes)) << y;
  }
}

// Each row goes out with the filter that leaves the least: Paeth where rows
// hold horizontal stripes on the left and vertical ones on the right, Sub
// where each row is mostly one value, Up where every row repeats the one
// above; the plain rows choose as the SIMD ones do.
TEST(WritePngStream, EachRowTakesTheFilterThatLeavesTheLeast)
{
  constexpr int kWidth = 45;
  constexpr int kBand = 6;
  // Spreads neighbouring inputs over unrelated bytes, so a filter gains from exact repeats and not
  // from values that happen to be close.
  const auto hash = [](unsigned v) { return static_cast<std::uint8_t>((v * 2654435761u) >> 24); };
  for (const std::int32_t format :
       {PixelFormat::Grey8, PixelFormat::GreyAlpha16, PixelFormat::Bgr24, PixelFormat::Bgra32}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    Image image;
    ASSERT_EQ(image.Create(kWidth, 3 * kBand, format, nullptr, nullptr, 0).GetCode(), 0u);
    const int bytes = image.GetBitsPerPixel() / 8;
    for (int y = 0; y < 3 * kBand; ++y) {
      std::uint8_t* row = nullptr;
      ASSERT_EQ(image.LockRow(&row, y, 0, -1).GetCode(), 0u);
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < bytes; ++c) {
          // Depends on the row and channel but not on x, which gives horizontal stripes; `down`
          // depends on x instead and gives vertical ones. The factor 8 leaves room for the
          // channel, and the 1000 keeps the two ranges of inputs apart.
          const unsigned across = static_cast<unsigned>(y * 8 + c);
          const unsigned down = static_cast<unsigned>(1000 + x * 8 + c);
          // Sub's band: 0, then a value that swings from 60 to -60 and back
          // row by row, which Paeth's guess from above does worse on.
          const std::uint8_t swing = x == 0 ? 0 : y % 2 ? 60 : 196;
          // In the first band Paeth predicts every repeat: left of the middle the pixel above
          // equals the one above left, so it picks the left one, and right of the middle it picks
          // the one above. In the second band, at x = 1 of an odd row, Paeth guesses 196 from
          // above for 60 and leaves 120, where Sub leaves 60.
          row[x * bytes + c] = y < kBand ? hash(x < kWidth / 2 ? across : down) : y < 2 * kBand ? swing : hash(down);
        }
      image.UnlockRow(y);
    }
    Bytes files[2];
    for (const int mode : {kProcessorVariantProbe, kProcessorVariantNever}) {
      ScopedProcessorVariantMode variant(mode);
      MemoryStream stream;
      ASSERT_EQ(WritePngStream(nullptr, stream, image, false).GetCode(), 0u);
      // The comparison serves as index: 0 for the probed variant, 1 for the plain one.
      files[mode == kProcessorVariantNever] = Contents(stream);
    }
    EXPECT_EQ(files[0], files[1]);
    const Bytes types = FilterTypes(files[0], static_cast<std::size_t>(kWidth) * bytes, 3 * kBand);
    // The first row of each band follows rows of another kind.
    for (int y = 1; y < 3 * kBand; ++y) {
      if (y % kBand == 0)
        continue;
      // The numbers are PNG's filter types: 1 is Sub, 2 is Up and 4 is Paeth.
      EXPECT_EQ(types[static_cast<std::size_t>(y)], y < kBand ? 4 : y < 2 * kBand ? 1 : 2) << y;
    }
    Image back;
    ASSERT_EQ(ReadInto(files[0], back), 0u);
    for (int y = 0; y < 3 * kBand; ++y)
      ASSERT_EQ(ViewRow(back, y, static_cast<std::size_t>(kWidth) * bytes),
                ViewRow(image, y, static_cast<std::size_t>(kWidth) * bytes))
          << y;
  }
}

TEST(WritePngStream, ColourRowsGoOutInRgbOrder)
{
  Image image;
  ASSERT_EQ(image.Create(2, 1, PixelFormat::Bgra32, nullptr, nullptr, 0).GetCode(), 0u);
  std::uint8_t* row = nullptr;
  ASSERT_EQ(image.LockRow(&row, 0, 0, -1).GetCode(), 0u);
  // The second pixel has alpha 0, and its colours 5, 6 and 7 must still be written as they are.
  const Bytes bgra = {1, 2, 3, 4, 5, 6, 7, 0};
  std::memcpy(row, bgra.data(), bgra.size());
  image.UnlockRow(0);
  MemoryStream stream;
  ASSERT_EQ(WritePngStream(nullptr, stream, image, false).GetCode(), 0u);
  EXPECT_EQ(DecodePng(Contents(stream)).rows[0], (Bytes{3, 2, 1, 4, 7, 6, 5, 0}));
}

TEST(WritePngStream, WritesWhatAViewShows)
{
  // A colour image seen as grey is written as grey.
  Image colour = PatternImage(PixelFormat::Bgr24, 4, 2);
  // The pixels underneath stay Bgr24; the writer has to go by the format of the view, and ViewRow
  // below reads through that same view.
  ASSERT_EQ(colour.ViewAsFormat(PixelFormat::Grey8, kViewReadOnly).GetCode(), 0u);
  MemoryStream stream;
  ASSERT_EQ(WritePngStream(nullptr, stream, colour, false).GetCode(), 0u);
  const Decoded grey = DecodePng(Contents(stream));
  EXPECT_EQ(grey.colorType, PNG_COLOR_TYPE_GRAY);
  EXPECT_EQ(grey.rows[1], ViewRow(colour, 1, 4));

  // A part of a 1-bit image that starts inside a byte: its pixels move to the
  // start of the written rows.
  Image bits = PatternImage(PixelFormat::Indexed1, 24, 2);
  Image part;
  // The rectangle runs from column 3 up to column 16, which is 13 pixels wide.
  ASSERT_EQ(part.ShareRect(bits, 3, 0, 16, 2, false).GetCode(), 0u);
  MemoryStream partStream;
  ASSERT_EQ(WritePngStream(nullptr, partStream, part, false).GetCode(), 0u);
  const Decoded shifted = DecodePng(Contents(partStream));
  ASSERT_EQ(shifted.width, 13);
  for (int y = 0; y < 2; ++y) {
    const Bytes whole = ViewRow(bits, y, 3);
    for (int x = 0; x < 13; ++x) {
      // Pixel x of the part is pixel x + 3 of the whole, counted from the highest bit. For x = 5
      // that is the top bit of byte 1 in the source and bit 2 of byte 0 in the written row.
      const int expected = (whole[static_cast<std::size_t>((x + 3) / 8)] >> (7 - (x + 3) % 8)) & 1;
      EXPECT_EQ((shifted.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1,
                expected)
          << x << "," << y;
    }
  }
}

class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("png") {}
};

TEST(SavePngFile, RefusedFailedAndCancelledSavesLeaveThePreviousFile)
{
  TempFolder folder;
  const std::string path = folder.File("kept.png");
  const Bytes previous = {'o', 'l', 'd'};
  // The temporary stream is destroyed at the end of this statement, so the file is complete and
  // closed before the first save.
  std::ofstream(path, std::ios::binary).write("old", 3);

  // Two formats without a PNG counterpart. The refusal is thrown as 101, and the old file must
  // keep its three bytes.
  for (std::int32_t format : {PixelFormat::PremultipliedBgra32, PixelFormat::IndexedAlpha16}) {
    Image image = PatternImage(format, 3, 3);
    std::uint32_t thrown = 0;
    try {
      SavePngFile(nullptr, path.c_str(), image, false).GetCode();
    } catch (const CBException& e) {
      thrown = e.GetCode();
    }
    EXPECT_EQ(thrown, 101u) << format;
    EXPECT_EQ(FileBytes(path), previous);
  }
  // No file is made for a refused format either.
  Image premultiplied = PatternImage(PixelFormat::PremultipliedBgra32, 3, 3);
  EXPECT_THROW(SavePngFile(nullptr, folder.File("new.png").c_str(), premultiplied, false), CBException);
  EXPECT_FALSE(fs::exists(folder.File("new.png")));

  Image image = PatternImage(PixelFormat::Bgr24, 40, 40);
  ProgressContext root;
  root.SetProgressCallback(CancelAtOnce);
  root.SetCancelCallback(CancelAtOnce);
  // Cancelling comes back as a result with code 100, unlike the refusal above, which is thrown.
  EXPECT_EQ(SavePngFile(&root, path.c_str(), image, false).GetCode(), 100u);
  EXPECT_EQ(FileBytes(path), previous);
  // One entry in the folder means that the abandoned save left no partial file beside the old one.
  EXPECT_EQ(folder.Count(), 1u);

  // The same image now replaces the old file, so it was the cancelling and not the picture that
  // stopped the save before.
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), image, false).GetCode(), 0u);
  Image back;
  ASSERT_EQ(ReadInto(FileBytes(path), back), 0u);
  // The last row, 40 pixels of 3 bytes.
  EXPECT_EQ(ViewRow(back, 39, 120), ViewRow(image, 39, 120));
  EXPECT_EQ(folder.Count(), 1u);

  std::uint32_t thrown = 0;
  try {
    SavePngFile(nullptr, folder.File("no/such/folder.png").c_str(), image, false).GetCode();
  } catch (const CBException& e) {
    thrown = e.GetCode();
  }
  // A folder that does not exist is reported by a thrown 200.
  EXPECT_EQ(thrown, 200u);
}

TEST(WritePngStream, AStreamFailureIsThrownAndTheWriteDropped)
{
  Image image = PatternImage(PixelFormat::Bgr24, 64, 64);
  // With 0 the first byte written already fails, 20 ends inside the header chunk, which runs from
  // byte 8 to 33, and 100 lies beyond it.
  for (std::size_t budget : {std::size_t{0}, std::size_t{20}, std::size_t{100}}) {
    FailingStream stream(budget, 203);
    std::uint32_t thrown = 0;
    try {
      WritePngStream(nullptr, stream, image, false).GetCode();
    } catch (const CBException& e) {
      thrown = e.GetCode();
    }
    EXPECT_EQ(thrown, 203u) << budget;
    // Nothing of the failed write stays in the stream.
    stream.Open(kStreamRead);
    // The stream is opened again for reading because what counts is what a later user would find
    // in it.
    EXPECT_EQ(stream.GetSize(), 0) << budget;
    stream.Close();
  }
}

TEST(WritePngStream, ALibraryErrorIsAResultAndTheWriteDropped)
{
  // libpng refuses sides above a million pixels, and so does the writer of
  // colour and grey rows, which libpng is to read back.
  for (const std::int32_t format : {PixelFormat::Indexed1, PixelFormat::Bgr24}) {
    // Each side in turn is one pixel over the limit, with the other kept at 1 so that the image
    // stays small.
    for (const auto& [width, height] : {std::pair{1000001, 1}, std::pair{1, 1000001}}) {
      Image image;
      ASSERT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
      MemoryStream stream;
      // Here the code is taken from the returned result, with no catch around the call, so an
      // exception would fail the test.
      EXPECT_EQ(WritePngStream(nullptr, stream, image, false).GetCode(), 551u) << format << " " << width;
      stream.Open(kStreamRead);
      EXPECT_EQ(stream.GetSize(), 0);
      stream.Close();
    }
  }
}

} // namespace
