/*
 * Checks LoadTextureImage and ApplyMaskToAlpha by the pixels they leave behind. The loading tests
 * write pictures into a temporary folder, read them back as Grey8 masks and look at values that
 * follow from pixel positions. The applying tests build mask and picture in memory and look at the
 * format, the colours and the alpha byte afterwards. Random turns come from the shared
 * CommandRandom sequence, so a test that predicts them has to seed it again before the load.
 * Failures are expected as a CBException whose code tells a cancel, 100, from an unusable file or
 * mask, 101.
 */
#include "commands/MaskImage.h"

#include "commands/CommandRandom.h"
#include "imaging/core/Color.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegLibrary.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/InjectedFileFaults.h"
#include "tests/commands/FileCommandsTestSupport.h"
#include "tests/imaging/DamagedPictureFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using file_commands_test::CancellingProgress;
using file_commands_test::PixelValue;
using file_commands_test::TempFolder;

// The grey conversion and the products need the library's tables.
class LoadTextureImageTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
  // tables.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};
using ApplyMaskToAlphaTest = LoadTextureImageTest;

// With a side of 4 the values 16 x row + col run from 0 to 51 without a repeat, and the hex digits
// name the place: 0x21 is row 2, column 1. Equal sides let a quarter turn keep the size of the
// picture.
constexpr int kSide = 4;
using Square = std::array<std::array<int, kSide>, kSide>;

// A Grey8 picture with a different value in every pixel: value 16 x row + col.
std::string WriteNumberedMask(const TempFolder& folder)
{
  Image mask;
  // EXPECT and not ASSERT, because an ASSERT returns without a value and so does not compile in a
  // function that returns a string.
  EXPECT_EQ(mask.CreateGrey8(kSide, kSide, nullptr).GetCode(), 0u);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      *mask.PixelAddress(y, x, 1) = static_cast<std::uint8_t>(16 * y + x);
  const std::string path = folder.File("numbered.png");
  EXPECT_EQ(SavePngFile(nullptr, path.c_str(), mask, false).GetCode(), 0u);
  return path;
}

Square Read(Image& image)
{
  Square values{};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      values[y][x] = *image.PixelAddress(y, x, 1);
  return values;
}

// Builds the square a load should give. The callback gets a position in the result and rewrites it
// to the position in the file that the pixel comes from, so it describes the move backwards, from
// target to source.
Square Numbered(const std::function<void(int& row, int& col)>& from)
{
  Square values{};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      int row = y;
      int col = x;
      from(row, col);
      values[y][x] = 16 * row + col;
    }
  return values;
}

TEST_F(LoadTextureImageTest, TransparentPartsOfAColourPictureMaskOut)
{
  TempFolder folder;
  Image picture;
  ASSERT_EQ(picture.CreateBgra32(2, 1, nullptr).GetCode(), 0u);
  std::uint8_t* p = picture.PixelAddress(0, 0, 2);
  // Both pixels are white and differ in alpha alone, 255 and 0. The colour by itself would give
  // 255 twice, so the 0 expected in the second mask pixel has to come from the alpha.
  const std::uint8_t bytes[] = {255, 255, 255, 255, 255, 255, 255, 0};
  std::copy(std::begin(bytes), std::end(bytes), p);
  const std::string path = folder.File("clear.png");
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), picture, false).GetCode(), 0u);

  Image mask;
  EXPECT_EQ(LoadTextureImage(nullptr, mask, 2, 1, path, true, false).GetCode(), 0u);
  ASSERT_EQ(mask.GetViewFormat(), PixelFormat::Grey8);
  EXPECT_EQ(*mask.PixelAddress(0, 0, 1), 255);
  EXPECT_EQ(*mask.PixelAddress(0, 1, 1), 0);
}

TEST_F(LoadTextureImageTest, WithoutRandomizeTwoLoadsAgree)
{
  TempFolder folder;
  const std::string path = WriteNumberedMask(folder);
  Image first;
  Image second;
  // Seeded once, before both loads: a load that drew numbers in spite of the false flag would use
  // different draws the second time. Comparing with the numbered square also rules out two loads
  // that are turned alike.
  SeedCommandRandom(7);
  EXPECT_EQ(LoadTextureImage(nullptr, first, kSide, kSide, path, true, false).GetCode(), 0u);
  EXPECT_EQ(LoadTextureImage(nullptr, second, kSide, kSide, path, true, false).GetCode(), 0u);
  EXPECT_EQ(Read(first), Numbered([](int&, int&) {}));
  EXPECT_EQ(Read(second), Read(first));
}

TEST_F(LoadTextureImageTest, RandomizeGivesEachOutcomeForTheDrawsThatMakeIt)
{
  TempFolder folder;
  const std::string path = WriteNumberedMask(folder);
  const Square unchanged = Numbered([](int&, int&) {});
  const Square mirrored = Numbered([](int&, int& col) { col = kSide - 1 - col; });
  // The result's top left pixel, row 0 and column 0, comes from row 3, column 0, so it holds 48:
  // the bottom left corner has moved up, a clockwise turn. The old row is kept in y because row is
  // overwritten before col is worked out.
  const Square clockwise = Numbered([](int& row, int& col) {
    const int y = row;
    row = kSide - 1 - col;
    col = y;
  });
  // Here the top left pixel comes from row 0, column 3, and holds 3: the top right corner has
  // moved left.
  const Square anticlockwise = Numbered([](int& row, int& col) {
    const int y = row;
    row = col;
    col = kSide - 1 - y;
  });
  // Rows swap but columns stay, so the top left pixel holds 48. A half turn would put 51 there.
  const Square upsideDown = Numbered([](int& row, int&) { row = kSide - 1 - row; });

  // Walk seeds until every outcome has been met, checking each against the
  // two draws that the seed gives.
  std::array<bool, 5> met{};
  // Seeds stop at 199 even if an outcome is still missing; the check of met after the loop then
  // fails, so the search cannot pass without having seen all five.
  for (unsigned seed = 1; seed < 200 && !(met[0] && met[1] && met[2] && met[3] && met[4]); ++seed) {
    SeedCommandRandom(seed);
    // The order of the draws is part of what is tested: the first one decides the mirror, the
    // second the turn. Swapping these two lines would predict the wrong picture for many seeds.
    const bool mirror = CommandRandom() % 2 == 1;
    const int turn = CommandRandom() % 4;
    // Starts the sequence over, so that the load meets the same two draws that were just taken
    // here.
    SeedCommandRandom(seed);
    Image mask;
    ASSERT_EQ(LoadTextureImage(nullptr, mask, kSide, kSide, path, true, true).GetCode(), 0u);
    const Square got = Read(mask);
    int outcome;
    const Square* expected;
    // A turn wins over the mirror. With mirror true and turn 1 the picture is turned clockwise and
    // not mirrored as well; the mirror draw counts only when turn is 0.
    if (turn == 1) {
      outcome = 2;
      expected = &clockwise;
    } else if (turn == 2) {
      outcome = 3;
      expected = &anticlockwise;
    } else if (turn == 3) {
      outcome = 4;
      expected = &upsideDown;
    } else if (mirror) {
      outcome = 0;
      expected = &mirrored;
    } else {
      outcome = 1;
      expected = &unchanged;
    }
    EXPECT_EQ(got, *expected) << "seed " << seed << " mirror " << mirror << " turn " << turn;
    met[outcome] = true;
  }
  EXPECT_EQ(met, (std::array<bool, 5>{true, true, true, true, true}));
}

TEST_F(LoadTextureImageTest, AlwaysStretchesToTheRequestedSize)
{
  TempFolder folder;
  Image small;
  ASSERT_EQ(small.CreateGrey8(10, 10, nullptr).GetCode(), 0u);
  // The left five columns are black and the right five white. Stretched from 10 to 300 columns the
  // edge falls near column 150, so the samples at columns 20 and 280 lie far from any blending at
  // the edge.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      *small.PixelAddress(y, x, 1) = static_cast<std::uint8_t>(x < 5 ? 0 : 255);
  const std::string path = folder.File("small.png");
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), small, false).GetCode(), 0u);

  // The stretch flag makes no difference to the size: with false, too, the 10 x 10 file has to
  // fill 300 x 200.
  for (const bool stretch : {true, false}) {
    Image mask;
    EXPECT_EQ(LoadTextureImage(nullptr, mask, 300, 200, path, stretch, false).GetCode(), 0u);
    EXPECT_EQ(mask.GetWidth(), 300);
    EXPECT_EQ(mask.GetHeight(), 200);
    EXPECT_EQ(mask.GetViewFormat(), PixelFormat::Grey8);
    EXPECT_EQ(*mask.PixelAddress(100, 20, 1), 0);
    EXPECT_EQ(*mask.PixelAddress(100, 280, 1), 255);
  }
}

TEST_F(LoadTextureImageTest, FailuresLeaveAsTheLibraryException)
{
  TempFolder folder;
  const std::string garbage = folder.File("garbage.png");
  file_commands_test::WriteBytes(garbage, std::vector<std::uint8_t>(64, 0x5A));
  Image mask;
  try {
    LoadTextureImage(nullptr, mask, 8, 8, garbage, true, false);
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), 101u);
  }

  // A cancel during the load is a cancel, not an unreadable file.
  const std::string path = WriteNumberedMask(folder);
  // The file itself is readable, so the code 100 can come only from the progress object passed to
  // the load.
  CancellingProgress cancelling;
  try {
    LoadTextureImage(&cancelling.root, mask, 8, 8, path, true, false);
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), 100u);
  }
}

// A 600 x 300 mask of fine grain, all of it light.
Image GrainyMask()
{
  return imaging_test::GrainyGrey8(600, 300, 160, 160);
}

// A mask read halfway would cut the picture where the file never said so:
// whatever stops the reading part way, the mask counts as not loaded and
// nothing of it, nor of the mask the image held before, is left.
TEST_F(LoadTextureImageTest, AMaskNotReadWholeIsNoMask)
{
  TempFolder folder;
  Image grainy = GrainyMask();
  JpegOptions best;
  best.quality = 100;
  const std::string jpeg = folder.File("grain.jpg");
  ASSERT_EQ(SaveJpegFile(nullptr, jpeg.c_str(), grainy, &best).GetCode(), 0u);
  const std::string png = folder.File("grain.png");
  ASSERT_EQ(SavePngFile(nullptr, png.c_str(), grainy, false).GetCode(), 0u);
  // Multiplying before dividing keeps the whole-number result at 60 %; 6 / 10 on its own would be
  // 0.
  const std::uint64_t jpegBreak = file_commands_test::ReadBytes(jpeg).size() * 6 / 10;
  const std::uint64_t pngBreak = file_commands_test::ReadBytes(png).size() * 6 / 10;
  // Past the readers' first block, so that rows come before the break.
  ASSERT_GT(jpegBreak, JpegStreamManager::kBufferSize);
  // A table with a length that cannot be, where the scan's data should go
  // on: the rows before it decode, then the reader gives up.
  std::vector<std::uint8_t> bytes = file_commands_test::ReadBytes(jpeg);
  const std::size_t cut = bytes.size() * 6 / 10;
  const std::uint8_t badTable[] = {0xFF, 0xC4, 0x00, 0x03, 0x00};
  // The bytes overwrite what is there and are not inserted, so the file keeps its length and the
  // damage is the only difference.
  std::copy(std::begin(badTable), std::end(badTable), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
  const std::string damaged = folder.File("damaged.jpg");
  file_commands_test::WriteBytes(damaged, bytes);

  struct Case {
    const char* name;
    std::string path;
    // Reads fail with EIO past this many bytes of the file; 0: never.
    std::uint64_t readable;
  };
  const std::string empty = folder.File("empty.png");
  file_commands_test::WriteBytes(empty, {});
  std::vector<Case> cases = {
      {"JPEG, read error at 60 %", jpeg, jpegBreak},
      {"PNG, read error at 60 %", png, pngBreak},
      {"JPEG damaged at 60 %", damaged, 0},
      {"JPEG, read error in its first block", jpeg, 20000},
      {"an empty file", empty, 0},
      {"PNG, its first read fails", png, 8},
  };
  // Files cut short or with bytes flipped in the middle, which the readers
  // complete as best they can.
  const std::vector<imaging_test::PictureFile> files = imaging_test::WritePictureFiles(folder.Path().string(), grainy);
  // The name is a pointer into the string held by files, not into the copy in path, so files has
  // to live as long as cases.
  for (const imaging_test::PictureFile& file : files)
    if (file.damage != kDamageNone)
      cases.push_back({file.path.c_str(), file.path, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mask of an earlier load, which the failed one must not leave.
    Image mask;
    // A good load first gives the mask pixels to lose. Without it the final HasPixels check would
    // hold even if a failed load cleared nothing.
    ASSERT_EQ(LoadTextureImage(nullptr, mask, 200, 100, png, true, false).GetCode(), 0u);
    ASSERT_TRUE(mask.HasPixels());
    {
      // Set up after the good load and gone at the end of this block, because the next case starts
      // by reading the same PNG whole.
      InjectedFileFaults faults(folder.Path().string());
      if (c.readable != 0)
        faults.FailReadsAfter(c.readable);
      try {
        LoadTextureImage(nullptr, mask, 200, 100, c.path, true, false);
        ADD_FAILURE() << "taken as a mask";
      } catch (const CBException& e) {
        EXPECT_EQ(e.GetCode(), 101u);
      }
    }
    EXPECT_FALSE(mask.HasPixels());
  }

  // Read whole, every file is the mask: light everywhere.
  std::vector<std::string> whole = {jpeg, png};
  for (const imaging_test::PictureFile& file : files)
    if (file.damage == kDamageNone)
      whole.push_back(file.path);
  for (const std::string& path : whole) {
    Image mask;
    ASSERT_EQ(LoadTextureImage(nullptr, mask, 200, 100, path, true, false).GetCode(), 0u) << path;
    // Counts instead of checking pixel by pixel, so a bad file gives one failure and not up to
    // 20000. The limit of 128 leaves room for what JPEG and the resizing do to the values.
    int dark = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        dark += *mask.PixelAddress(y, x, 1) < 128 ? 1 : 0;
    EXPECT_EQ(dark, 0) << path;
  }
}

TEST_F(ApplyMaskToAlphaTest, GivesAlphaToPicturesWithout)
{
  Image mask;
  ASSERT_EQ(mask.CreateGrey8(3, 1, nullptr).GetCode(), 0u);
  std::uint8_t* m = mask.PixelAddress(0, 0, 3);
  // Both ends and a middle value. A picture without alpha counts as opaque, so these numbers
  // should turn up unchanged as its alpha.
  m[0] = 0;
  m[1] = 128;
  m[2] = 255;

  Image colour;
  file_commands_test::MakeColourPicture(colour, 3, 1, PixelFormat::Bgr24);
  EXPECT_EQ(ApplyMaskToAlpha(nullptr, colour, mask).GetCode(), 0u);
  ASSERT_EQ(colour.GetViewFormat(), PixelFormat::Bgra32);
  for (int x = 0; x < 3; ++x) {
    // The colour has to survive even at x = 0, where the new alpha is 0.
    EXPECT_EQ(PixelValue(colour, x, 0, 3), file_commands_test::ColourAt(x, 0));
    EXPECT_EQ(colour.PixelAddress(0, x, 1)[3], m[x]);
  }

  Image grey;
  const Color mid(90, 90, 90, 255);
  ASSERT_EQ(grey.CreateGrey8(3, 1, &mid).GetCode(), 0u);
  EXPECT_EQ(ApplyMaskToAlpha(nullptr, grey, mask).GetCode(), 0u);
  // Grey stays grey and gains a second byte: byte 0 is the grey value, byte 1 the alpha.
  ASSERT_EQ(grey.GetViewFormat(), PixelFormat::GreyAlpha16);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(grey.PixelAddress(0, x, 1)[0], 90);
    EXPECT_EQ(grey.PixelAddress(0, x, 1)[1], m[x]);
  }
}

TEST_F(ApplyMaskToAlphaTest, MultipliesAnExistingAlpha)
{
  Image mask;
  ASSERT_EQ(mask.CreateGrey8(2, 1, nullptr).GetCode(), 0u);
  // Full mask and empty mask against alphas 77 and 200: 77 x 255 / 255 has to stay exactly 77, and
  // 200 x 0 gives 0. Replacing the alpha instead of multiplying would give 255 in the first pixel.
  mask.PixelAddress(0, 0, 2)[0] = 255;
  mask.PixelAddress(0, 0, 2)[1] = 0;
  Image picture;
  file_commands_test::MakeColourPicture(picture, 2, 1, PixelFormat::Bgra32);
  picture.PixelAddress(0, 0, 1)[3] = 77;
  picture.PixelAddress(0, 1, 1)[3] = 200;
  EXPECT_EQ(ApplyMaskToAlpha(nullptr, picture, mask).GetCode(), 0u);
  EXPECT_EQ(picture.GetViewFormat(), PixelFormat::Bgra32);
  EXPECT_EQ(picture.PixelAddress(0, 0, 1)[3], 77);
  EXPECT_EQ(picture.PixelAddress(0, 1, 1)[3], 0);
  EXPECT_EQ(PixelValue(picture, 1, 0, 3), file_commands_test::ColourAt(1, 0));

  // Three pixels wide against a picture of two: the sizes have to match, and the mask is refused,
  // not stretched.
  Image wrongSize;
  ASSERT_EQ(wrongSize.CreateGrey8(3, 1, nullptr).GetCode(), 0u);
  try {
    ApplyMaskToAlpha(nullptr, picture, wrongSize);
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), 101u);
  }
  EXPECT_EQ(picture.GetViewFormat(), PixelFormat::Bgra32);
}

} // namespace
