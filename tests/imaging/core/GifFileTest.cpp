#include "imaging/core/GifFile.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "platform/base/Allocation.h"

#include "tests/InjectedFileFaults.h"
#include "tests/TempFolder.h"
#include "tests/imaging/GifTestWriter.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace gif_test;

// --- Reading back -------------------------------------------------------------

// Decodes the bytes as a file would be: 0 or the code LoadGifFile would give.
std::uint32_t DecodeBytes(const Bytes& file, Image& image, GifDecoder* decoder = nullptr)
{
  MemoryStream stream(kStreamReadWrite);
  if (!file.empty())
    stream.Write(file.data(), file.size());
  stream.Close();
  GifDecoder local;
  GifDecoder& d = decoder ? *decoder : local;
  try {
    return d.Decode(nullptr, stream, image) ? 0u : static_cast<std::uint32_t>(kErrBadGif);
  } catch (const CBException& e) {
    return e.GetCode();
  }
}

int PixelAt(Image& image, int x, int y)
{
  std::uint8_t* row = nullptr;
  EXPECT_EQ(image.GetRow(&row, y).GetCode(), 0u);
  switch (image.GetBitsPerPixel()) {
  case 1:
    return row[x / 8] >> (7 - x % 8) & 1;
  case 4:
    return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
  default:
    return row[x];
  }
}

std::vector<Bytes> ImageRows(Image& image)
{
  std::vector<Bytes> rows;
  for (int y = 0; y < image.GetHeight(); ++y) {
    Bytes row;
    for (int x = 0; x < image.GetWidth(); ++x)
      row.push_back(static_cast<std::uint8_t>(PixelAt(image, x, y)));
    rows.push_back(row);
  }
  return rows;
}

Bytes Filled(int width, int value)
{
  return Bytes(static_cast<std::size_t>(width), static_cast<std::uint8_t>(value));
}

class TempFile {
public:
  explicit TempFile(const Bytes& content)
      : path_(fs::temp_directory_path() /
              ("quillix_gif_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".gif"))
  {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  ~TempFile() { fs::remove(path_); }
  std::string Path() const { return path_.string(); }

private:
  fs::path path_;
};

// --- Formats and palettes -----------------------------------------------------

TEST(GifFileTest, PaletteSizeChoosesTheFormatAndEveryEntryComesThrough)
{
  struct Case {
    int colors;
    int width;
    int minimumCodeSize;
    std::int32_t format;
  };
  const Case cases[] = {
      {2, 13, 2, PixelFormat::Indexed1},   {4, 5, 2, PixelFormat::Indexed4},  {16, 5, 4, PixelFormat::Indexed4},
      {16, 1, 4, PixelFormat::Indexed4},   {32, 7, 5, PixelFormat::Indexed8}, {256, 9, 8, PixelFormat::Indexed8},
      {256, 64, 8, PixelFormat::Indexed8}, // enough noise to fill the code table and start it over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colors);
    SCOPED_TRACE(c.width);
    Frame frame;
    frame.width = c.width;
    frame.height = c.width == 64 ? 64 : 3;
    frame.rows = NoiseRows(frame.width, frame.height, c.colors);
    frame.minimumCodeSize = c.minimumCodeSize;
    const std::vector<Rgb> table = Colors(c.colors);

    Image image;
    ASSERT_EQ(DecodeBytes(SimpleGif(table, frame), image), 0u);
    EXPECT_EQ(image.GetViewFormat(), c.format);
    ASSERT_EQ(image.GetWidth(), frame.width);
    ASSERT_EQ(image.GetHeight(), frame.height);
    ASSERT_EQ(image.GetPaletteCount(), c.colors);
    for (int i = 0; i < c.colors; ++i) {
      const RGBQUAD& e = image.GetPalette()[i];
      EXPECT_EQ(e.rgbRed, table[static_cast<std::size_t>(i)].r) << i;
      EXPECT_EQ(e.rgbGreen, table[static_cast<std::size_t>(i)].g) << i;
      EXPECT_EQ(e.rgbBlue, table[static_cast<std::size_t>(i)].b) << i;
      EXPECT_EQ(e.rgbReserved, 0) << i;
    }
    EXPECT_EQ(ImageRows(image), frame.rows);
  }
}

TEST(GifFileTest, LocalTableReplacesTheGlobalOne)
{
  Frame frame;
  frame.width = 4;
  frame.height = 2;
  frame.rows = NoiseRows(4, 2, 4);
  frame.minimumCodeSize = 2;
  frame.localTable = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
  Image image;
  ASSERT_EQ(DecodeBytes(SimpleGif(Colors(256), frame), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Indexed4);
  ASSERT_EQ(image.GetPaletteCount(), 4);
  EXPECT_EQ(image.GetPalette()[1].rgbRed, 40);
  EXPECT_EQ(image.GetPalette()[3].rgbBlue, 3);
  EXPECT_EQ(ImageRows(image), frame.rows);
}

TEST(GifFileTest, WithoutAnyTableTheFormatsDefaultPaletteStays)
{
  Frame frame;
  frame.width = 3;
  frame.rows = {Bytes{1, 0, 1}};
  frame.minimumCodeSize = 2;
  Image image;
  ASSERT_EQ(DecodeBytes(SimpleGif({}, frame), image), 0u); // size field 0: two colours
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Indexed1);
  Image reference;
  ASSERT_EQ(reference.Create(3, 1, PixelFormat::Indexed1, nullptr, nullptr, 0).GetCode(), 0u);
  ASSERT_EQ(image.GetPaletteCount(), reference.GetPaletteCount());
  EXPECT_EQ(std::memcmp(image.GetPalette(), reference.GetPalette(),
                        sizeof(RGBQUAD) * static_cast<std::size_t>(reference.GetPaletteCount())),
            0);
  EXPECT_EQ(ImageRows(image), frame.rows);
}

TEST(GifFileTest, TransparentColourLoadsOpaqueAndExtensionsAreReadPast)
{
  Frame frame;
  frame.width = 4;
  frame.height = 2;
  frame.rows = {Bytes{0, 1, 2, 3}, Bytes{3, 2, 1, 0}};
  frame.minimumCodeSize = 2;
  const std::vector<Rgb> table = Colors(4);
  Bytes file = Header(4, 2, table);
  // Comment, looping application block, graphic control with transparency,
  // and an unknown label with two sub-blocks.
  Append(file, Bytes{0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 3, 'x', 'y', 'z', 0});
  Append(file, Bytes{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0x34, 0x12, 0});
  Append(file, GraphicControl(2, true, 2));
  Append(file, Bytes{0x21, 0x01, 2, 9, 9, 1, 9, 0});
  Append(file, ImageBlock(frame));
  file.push_back(0x3B);

  Image image;
  GifDecoder decoder;
  ASSERT_EQ(DecodeBytes(file, image, &decoder), 0u);
  EXPECT_STREQ(decoder.GetComment(), "hello");
  EXPECT_EQ(decoder.GetLoopCount(), 0x1234);
  EXPECT_EQ(decoder.GetDisposalMethod(), 2);
  EXPECT_EQ(decoder.GetGraphicControl()[3], 2); // the transparent index, read and not applied
  EXPECT_EQ(ImageRows(image), frame.rows);
  EXPECT_FALSE(PixelFormat::HasAlpha(image.GetViewFormat()));

  // Seen with alpha, the transparent index is as opaque as the others.
  ASSERT_EQ(image.ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly).GetCode(), 0u);
  std::uint8_t* row = nullptr;
  ASSERT_EQ(image.LockRow(&row, 0, 0, 4).GetCode(), 0u);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(row[4 * x + 3], 255) << x;
    EXPECT_EQ(row[4 * x + 2], table[static_cast<std::size_t>(x)].r) << x;
  }
  image.UnlockRow(0);
}

TEST(GifFileTest, ApplicationBlocksDecideWhetherScanningGoesOn)
{
  Frame frame;
  frame.width = 2;
  frame.rows = {Bytes{1, 2}};
  frame.minimumCodeSize = 2;
  const auto withExtension = [&](const Bytes& extension) {
    Bytes file = Header(2, 1, Colors(4));
    Append(file, extension);
    Append(file, ImageBlock(frame));
    file.push_back(0x3B);
    return file;
  };
  Image image;
  // A block size other than 11 ends the scan before the image.
  EXPECT_EQ(
      DecodeBytes(withExtension(Bytes{0x21, 0xFF, 10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 0}), image),
      kErrBadGif);
  // An application block whose data is empty ends at its terminator; the
  // image after it is found.
  EXPECT_EQ(DecodeBytes(withExtension(Bytes{0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P', 0}),
                        image),
            0u);
  EXPECT_EQ(ImageRows(image), frame.rows);
  // So does an empty comment.
  EXPECT_EQ(DecodeBytes(withExtension(Bytes{0x21, 0xFE, 0}), image), 0u);
  EXPECT_EQ(ImageRows(image), frame.rows);
  // Stray bytes are skipped up to their next zero.
  EXPECT_EQ(DecodeBytes(withExtension(Bytes{0, 0x55, 0x2C, 0x3B, 0}), image), 0u);
  EXPECT_EQ(ImageRows(image), frame.rows);
}

// --- Frames and the logical screen --------------------------------------------

TEST(GifFileTest, OnlyTheFirstFittingFrameIsRead)
{
  Frame first;
  first.width = 3;
  first.height = 2;
  first.rows = {Bytes{1, 2, 3}, Bytes{4, 5, 6}};
  Frame second = first;
  second.left = 1;
  second.width = 2;
  second.height = 1;
  second.rows = {Bytes{7, 7}};

  Bytes file = Header(4, 2, Colors(256));
  Append(file, GraphicControl(1, false, 0));
  Append(file, ImageBlock(first));
  Append(file, GraphicControl(1, false, 0));
  Append(file, ImageBlock(second));
  file.push_back(0x3B);
  Image image;
  ASSERT_EQ(DecodeBytes(file, image), 0u);
  EXPECT_EQ(ImageRows(image), first.rows);

  // A first frame reaching past the screen is passed over for the next one;
  // the offsets of the one read are not applied.
  Frame outside = first;
  outside.left = 2;
  file = Header(4, 2, Colors(256));
  Append(file, ImageBlock(outside));
  Append(file, ImageBlock(second));
  file.push_back(0x3B);
  ASSERT_EQ(DecodeBytes(file, image), 0u);
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(ImageRows(image), second.rows);

  // With no frame that fits, the file is refused.
  file = Header(4, 2, Colors(256));
  Append(file, ImageBlock(outside));
  file.push_back(0x3B);
  EXPECT_EQ(DecodeBytes(file, image), kErrBadGif);
}

TEST(GifFileTest, ZeroSizeFramesAreRefusedAsImagesThatCannotBeMade)
{
  for (const auto& [width, height] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{0, 0}}) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    Bytes file = Header(3, 3, Colors(4));
    Append(file, ImageBlock(frame, nullptr));
    file.push_back(0x3B);
    Image image;
    EXPECT_EQ(DecodeBytes(file, image), kErrInvalidArgument) << width << "x" << height;
    EXPECT_FALSE(image.HasPixels());
  }
}

// --- Interlacing --------------------------------------------------------------

TEST(GifFileTest, InterlacedRowsLandInPlaceForEveryHeight)
{
  for (int height = 1; height <= 17; ++height) {
    SCOPED_TRACE(height);
    Frame frame;
    frame.width = 3;
    frame.height = height;
    frame.interlaced = true;
    for (int y = 0; y < height; ++y)
      frame.rows.push_back(Filled(3, y + 1));
    Image image;
    ASSERT_EQ(DecodeBytes(SimpleGif(Colors(256), frame), image), 0u);
    EXPECT_EQ(ImageRows(image), frame.rows);
  }
}

TEST(GifFileTest, InterlacedLinesBeyondTheLastPassAreDropped)
{
  // Four rows need four lines; two more follow in the data.
  Frame frame;
  frame.width = 2;
  frame.height = 4;
  frame.interlaced = true;
  Bytes indices;
  for (int value : {1, 3, 2, 4, 9, 9}) // file order: rows 0, 2, 1, 3, then surplus
    Append(indices, Filled(2, value));
  const Bytes data = LzwEncode(indices, 8);
  Bytes file = Header(2, 4, Colors(256));
  Append(file, ImageBlock(frame, &data));
  file.push_back(0x3B);
  Image image;
  ASSERT_EQ(DecodeBytes(file, image), 0u);
  EXPECT_EQ(ImageRows(image), (std::vector<Bytes>{Filled(2, 1), Filled(2, 2), Filled(2, 3), Filled(2, 4)}));
}

// --- Damaged data -------------------------------------------------------------

// A cut inside the image data keeps the rows decoded before it; a cut before
// the first whole row leaves no picture and is refused.
TEST(GifFileTest, TruncatedDataKeepsTheRowsDecodedSoFarAndNoRowIsRefused)
{
  Frame frame;
  frame.width = 24;
  frame.height = 24;
  frame.rows = NoiseRows(24, 24, 256, true);
  const Bytes file = SimpleGif(Colors(256), frame);
  const std::size_t dataStart = 13 + 3 * 256 + 10 + 1;
  struct Case {
    std::size_t cut;
    std::uint32_t code;
  } const cases[] = {
      {dataStart, kErrBadGif},       // the code-size byte and nothing after it
      {dataStart + 2, kErrBadGif},   // one sub-block size and a code or two
      {dataStart + 200, kErrBadGif}, // the first sub-block of 255 bytes is not whole
      {dataStart + 300, 0},          {dataStart + 400, 0}, {file.size() - 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    Image image;
    ASSERT_EQ(DecodeBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.cut)), image), c.code);
    if (c.code != 0) {
      EXPECT_FALSE(image.HasPixels());
      continue;
    }
    const std::vector<Bytes> rows = ImageRows(image);
    std::size_t decoded = 0;
    while (decoded < rows.size() && rows[decoded] == frame.rows[decoded])
      ++decoded;
    EXPECT_GT(decoded, 0u);
    EXPECT_LT(decoded, rows.size());
    for (std::size_t y = decoded; y < rows.size(); ++y)
      EXPECT_EQ(rows[y], Filled(24, 0)) << y;
  }
}

// A read that fails part way through the image data (a failing disk) ends
// the load with the stream's code and gives back the line it was filling.
TEST(GifFileTest, AReadFailingMidPictureLeavesNothingBehind)
{
  Frame frame;
  frame.width = 3000;
  frame.height = 40;
  frame.rows = NoiseRows(3000, 40, 256);
  test_support::TempFolder folder("gifread");
  const std::string path = folder.Put("wide.gif", SimpleGif(Colors(256), frame));
  InjectedFileFaults faults(folder.Path().string());
  faults.FailReadsAfter(std::filesystem::file_size(path) * 6 / 10);
  // The first pass warms up whatever the first error of the process sets up
  // for good; the second is counted.
  std::int64_t kept = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const std::int64_t before = static_cast<std::int64_t>(imaging_test::HeapInUse());
    {
      Image image;
      EXPECT_EQ(LoadGifFile(nullptr, path.c_str(), image).GetCode(), kErrFileRead);
    }
    kept = static_cast<std::int64_t>(imaging_test::HeapInUse()) - before;
  }
  EXPECT_LT(kept, 1000);
}

TEST(GifFileTest, FilesCutBeforeTheImageAreRefused)
{
  Frame frame;
  frame.width = 2;
  frame.rows = {Bytes{1, 2}};
  const Bytes file = SimpleGif(Colors(256), frame);
  for (std::size_t cut : {std::size_t{3}, std::size_t{10}, std::size_t{13}, std::size_t{500}, std::size_t{13 + 768},
                          std::size_t{13 + 768 + 5}}) {
    Image image;
    EXPECT_EQ(DecodeBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)), image), kErrBadGif)
        << cut;
  }
}

TEST(GifFileTest, EndCodeInsideARowKeepsItWithZeroesAfter)
{
  Frame frame;
  frame.width = 4;
  frame.height = 2;
  const Bytes data = LzwEncode(Bytes{5, 6, 7, 8, 9, 10}, 8);
  Bytes file = Header(4, 2, Colors(256));
  Append(file, ImageBlock(frame, &data));
  file.push_back(0x3B);
  Image image;
  ASSERT_EQ(DecodeBytes(file, image), 0u);
  EXPECT_EQ(ImageRows(image), (std::vector<Bytes>{Bytes{5, 6, 7, 8}, Bytes{9, 10, 0, 0}}));
}

// A code size the decoder does not take decodes nothing: no picture, 304.
// The sizes at both ends of the range it takes decode as before.
TEST(GifFileTest, MinimumCodeSizesOutsideTwoToNineAreRefused)
{
  const std::vector<Bytes> rows{Bytes{1, 2, 3}, Bytes{3, 2, 1}};
  struct Case {
    int size;
    std::uint32_t code;
  } const cases[] = {{0, kErrBadGif}, {1, kErrBadGif}, {10, kErrBadGif}, {12, kErrBadGif}, {255, kErrBadGif},
                     {2, 0},          {9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Frame frame;
    frame.width = 3;
    frame.height = 2;
    frame.minimumCodeSize = c.size;
    Bytes data;
    if (c.code == 0) {
      Bytes indices;
      for (const Bytes& row : rows)
        Append(indices, row);
      data = LzwEncode(indices, c.size);
    } else {
      CodeWriter codes; // what an encoder of that size might write
      codes.Put(1, 11);
      codes.Put(3, 11);
      data = codes.Finish();
    }
    Bytes file = Header(3, 2, Colors(256));
    Append(file, ImageBlock(frame, &data));
    file.push_back(0x3B);
    Image image;
    ASSERT_EQ(DecodeBytes(file, image), c.code);
    if (c.code == 0)
      EXPECT_EQ(ImageRows(image), rows);
    else
      EXPECT_FALSE(image.HasPixels());
  }
}

// Runs DecodeLzw over a crafted stream into a fresh Indexed8 image.
int DecodeCodes(const Bytes& stream, Image& image, int width, int height, int* invalid)
{
  EXPECT_EQ(image.Create(width, height, PixelFormat::Indexed8, nullptr, nullptr, 0).GetCode(), 0u);
  MemoryStream memory(kStreamReadWrite);
  memory.Write(stream.data(), stream.size());
  memory.Close();
  memory.Open(kStreamRead);
  GifDecoder decoder;
  return decoder.DecodeLzw(memory, image, width, invalid);
}

TEST(GifFileTest, CodesBeyondTheTableCannotStartAnEndlessChain)
{
  // Minimum size 2: clear 4, end 5, first free slot 6, codes of 3 bits.
  // After "1", code 7 names a slot two beyond the table. Had it become the
  // previous code, slot 7 would get itself as prefix and the final code 7
  // would walk that loop for ever. Read as slot 6, it is "1 1".
  CodeWriter codes;
  codes.Put(4, 3);
  codes.Put(1, 3); // 1
  codes.Put(7, 3); // damage: 1 1, slot 6 = "1 1"
  codes.Put(1, 3); // 1, slot 7 = "1 1 1"; the code size grows to 4
  codes.Put(7, 4); // 1 1 1
  codes.Put(5, 4);
  Bytes stream{2};
  Append(stream, SubBlocks(codes.Finish()));
  Image image;
  int invalid = -1;
  ASSERT_EQ(DecodeCodes(stream, image, 7, 1, &invalid), 0);
  EXPECT_EQ(invalid, 1);
  EXPECT_EQ(ImageRows(image), std::vector<Bytes>{Filled(7, 1)});
}

TEST(GifFileTest, CodeSizeStopsAtTwelveBitsWhenTheTableIsFull)
{
  // One long run: each code names the slot about to be made, so every string
  // is one longer than the last, up to the full table; the stack then holds
  // the longest string the table can describe. Codes after that stay 12 bits.
  CodeWriter codes;
  int size = 3;
  int next = 6;
  codes.Put(4, size);
  codes.Put(1, size);
  std::int64_t pixels = 1;
  for (int code = 6; code < 4096; ++code) {
    codes.Put(code, size);
    pixels += code - 4;
    ++next;
    if (next == (1 << size) && size < 12)
      ++size;
  }
  for (int repeat = 0; repeat < 3; ++repeat) {
    codes.Put(4095, 12);
    pixels += 4091;
  }
  codes.Put(5, 12);
  Bytes stream{2};
  Append(stream, SubBlocks(codes.Finish()));

  const int width = 4096;
  const int height = static_cast<int>((pixels + width - 1) / width);
  Image image;
  int invalid = -1;
  ASSERT_EQ(DecodeCodes(stream, image, width, height, &invalid), 0);
  EXPECT_EQ(invalid, 0);
  std::int64_t ones = 0;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    ASSERT_EQ(image.GetRow(&row, y).GetCode(), 0u);
    for (int x = 0; x < width; ++x)
      ones += row[x] == 1;
  }
  EXPECT_EQ(ones, pixels);
}

TEST(GifFileTest, FirstCodeBeyondTheTableBecomesIndexZero)
{
  CodeWriter codes;
  codes.Put(4, 3);
  codes.Put(6, 3); // nothing to name yet: pixel 0
  codes.Put(3, 3);
  codes.Put(4, 3);
  codes.Put(7, 3); // again right after a clear
  codes.Put(2, 3);
  codes.Put(5, 3);
  Bytes stream{2};
  Append(stream, SubBlocks(codes.Finish()));
  Image image;
  int invalid = -1;
  ASSERT_EQ(DecodeCodes(stream, image, 4, 1, &invalid), 0);
  EXPECT_EQ(ImageRows(image), std::vector<Bytes>{(Bytes{0, 3, 0, 2})});
}

TEST(GifFileTest, DecodeLzwReportsItsOwnFailures)
{
  // An open stream over the bytes, with `skip` of them already read.
  const auto open = [](MemoryStream& memory, const Bytes& bytes, std::size_t skip) {
    memory.Write(bytes.data(), bytes.size());
    memory.Close();
    memory.Open(kStreamRead);
    std::uint8_t ignored[8];
    memory.Read(ignored, skip, true);
  };
  const Bytes valid{2, 1, 0x0C, 0}; // clear, then 1
  int invalid = 0;
  Image image;
  ASSERT_EQ(image.Create(2, 1, PixelFormat::Indexed8, nullptr, nullptr, 0).GetCode(), 0u);
  {
    MemoryStream memory(kStreamReadWrite);
    open(memory, valid, valid.size());
    GifDecoder decoder;
    EXPECT_EQ(decoder.DecodeLzw(memory, image, 2, &invalid), -1); // no code-size byte
  }
  {
    MemoryStream memory(kStreamReadWrite);
    open(memory, Bytes{13, 0}, 0);
    GifDecoder decoder;
    EXPECT_EQ(decoder.DecodeLzw(memory, image, 2, &invalid), -20);
  }
  {
    MemoryStream memory(kStreamReadWrite);
    open(memory, valid, 0);
    GifDecoder decoder;
    testing_hooks::FailNextAllocation();
    EXPECT_EQ(decoder.DecodeLzw(memory, image, 2, &invalid), -10);
    EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  }
  {
    MemoryStream memory(kStreamReadWrite);
    open(memory, valid, 0);
    GifDecoder decoder;
    Image empty;
    EXPECT_EQ(decoder.DecodeLzw(memory, empty, 1, &invalid), -1); // PutRow: no pixels
  }
}

// --- The target image and the file entry --------------------------------------

TEST(GifFileTest, TheTargetIsMadeAnewNotWrittenOver)
{
  Frame frame;
  frame.width = 3;
  frame.height = 2;
  frame.rows = {Bytes{1, 2, 3}, Bytes{4, 5, 6}};
  Bytes file = SimpleGif(Colors(256), frame);
  // Nine bytes of codes in sub-blocks of two: the first three hold the first
  // row, and the file ends after them.
  const Bytes codes = LzwEncode(Bytes{1, 2, 3, 4, 5, 6}, 8);
  ASSERT_EQ(codes.size(), 9u);
  Bytes truncated = Header(3, 2, Colors(256));
  Append(truncated, ImageBlock(frame, &codes, 2));
  truncated.resize(truncated.size() - 5);

  // An image of the same size and format, shared with another one.
  Image target;
  ASSERT_EQ(target.Create(3, 2, PixelFormat::Indexed8, nullptr, nullptr, 0).GetCode(), 0u);
  std::uint8_t* row = nullptr;
  for (int y = 0; y < 2; ++y) {
    ASSERT_EQ(target.GetRow(&row, y).GetCode(), 0u);
    std::memset(row, 200, 3);
  }
  std::uint8_t* ignored = nullptr;
  ASSERT_EQ(target.NextRow(&ignored, 0, -1, true).GetCode(), 0u); // its row cursor is moved on
  Image sharer(target);
  ASSERT_TRUE(sharer.HasPixels());

  ASSERT_EQ(DecodeBytes(truncated, target), 0u);
  const std::vector<Bytes> rows = ImageRows(target);
  EXPECT_EQ(rows[1], Filled(3, 0)); // missing, not left over
  EXPECT_EQ(rows[0], frame.rows[0]);
  EXPECT_EQ(ImageRows(sharer), (std::vector<Bytes>{Filled(3, 200), Filled(3, 200)}));

  ASSERT_EQ(DecodeBytes(file, target), 0u);
  EXPECT_EQ(ImageRows(target), frame.rows);
}

TEST(GifFileTest, LoadGifFileReportsCodes)
{
  Frame frame;
  frame.width = 2;
  frame.height = 2;
  frame.rows = {Bytes{1, 0}, Bytes{0, 1}};
  frame.minimumCodeSize = 2;
  Bytes file = Header(2, 2, Colors(2), "GIF8zz"); // the version letters are not checked
  Append(file, ImageBlock(frame));
  file.push_back(0x3B);
  {
    TempFile temp(file);
    Image image;
    ErrorResult result = LoadGifFile(nullptr, temp.Path().c_str(), image);
    ASSERT_EQ(result.GetCode(), 0u);
    EXPECT_EQ(image.GetViewFormat(), PixelFormat::Indexed1);
    EXPECT_EQ(ImageRows(image), frame.rows);
  }
  {
    Bytes png{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0, 0, 0};
    TempFile temp(png);
    Image image;
    EXPECT_EQ(LoadGifFile(nullptr, temp.Path().c_str(), image).GetCode(), kErrBadGif);
  }
  Image image;
  EXPECT_EQ(LoadGifFile(nullptr, "/nonexistent/quillix/none.gif", image).GetCode(), kErrFileOpen);
  const std::string longPath(600, 'a');
  EXPECT_EQ(LoadGifFile(nullptr, longPath.c_str(), image).GetCode(), kErrInvalidArgument);
}

} // namespace
