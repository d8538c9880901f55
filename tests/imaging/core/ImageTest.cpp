/*
 * Checks images made in blocks of their own, attached to packed bitmaps or caller memory, and
 * shared between several Image objects. The fixtures build a block, an image takes hold of it, and
 * the tests then compare row addresses, pixel bytes, bounds, palettes and views. Where ownership
 * matters, the block's reference count and lock count are read as well, because an image with a
 * block holds one of each. Injected allocation failures show what state an image is left in when a
 * step cannot finish. Refusals are compared by error code, followed in many tests by a check that
 * the image is still empty or unchanged.
 */
#include "imaging/core/Image.h"

#include "imaging/core/Color.h"
#include "imaging/core/DibBlock.h"
#include "platform/base/Allocation.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

using imaging_test::Row;
using imaging_test::RowOf;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// The bit offset LockRow reports for pixel 0 of a direct image is its x offset.
int XOffsetOf(Image& image)
{
  std::uint8_t* row = nullptr;
  // Starts at -1 so that an offset LockRow failed to report would not pass for 0.
  int bitOffset = -1;
  EXPECT_EQ(image.LockRow(&row, 0, 0, 1, &bitOffset).GetCode(), 0u);
  image.UnlockRow(0);
  return bitOffset;
}

// A packed bitmap laid out by hand, so that headers can lie about it.
struct DibLayout {
  std::int32_t width = 4;
  std::int32_t height = 3;
  std::uint16_t bitCount = 8;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
  std::uint32_t headerSize = 40;
  std::uint32_t compression = BI_RGB;
  std::int64_t sizeAdjust = 0; // bytes added to (or taken from) the honest size
};

// Gives the palette entries the header claims. A nonzero clrUsed wins; otherwise up to 8 bits
// gives two to the power of the bit count, such as 16 for 4 bits. 16-bit layouts get 256, and 24
// and 32 bits get none.
std::size_t HonestSlots(const DibLayout& s)
{
  if (s.clrUsed)
    return s.clrUsed;
  return s.bitCount <= 8 ? std::size_t{1} << s.bitCount : s.bitCount == 16 ? 256 : 0;
}

// Builds a zeroed block of the size the layout honestly needs plus sizeAdjust, then writes a
// header with the layout's claims. The default layout takes 40 + 1024 + 3 rows of 4 bytes, 1076 in
// all. A palette passed in must hold as many entries as the block has slots.
SharedGlobalHandle MakeDib(const DibLayout& s, const RGBQUAD* palette = nullptr)
{
  // Rows are rounded up to whole 4-byte units: 4 pixels of 8 bits give (32 + 31) / 32 = 1 unit.
  // The sum is 64-bit because the malformed layouts use widths near the top of the 32-bit range.
  const std::int64_t rowBytes = (std::int64_t{s.bitCount} * s.width + 31) / 32 * 4;
  // Widened before the sign is turned, since the lowest 32-bit height has no positive counterpart
  // in 32 bits.
  const std::int64_t rows = s.height < 0 ? -std::int64_t{s.height} : s.height;
  // A count above 256 gets no palette room at all, which keeps the block small while the header
  // still carries the false count.
  const std::size_t slots = HonestSlots(s) > 256 ? 0 : HonestSlots(s);
  const std::int64_t honest = 40 + 4 * static_cast<std::int64_t>(slots) + (rowBytes > 0 ? rowBytes * rows : 0);
  const std::size_t size = static_cast<std::size_t>(honest + s.sizeAdjust);
  // GHND zeroes the memory, so a block built without a palette has an all-black table and zero
  // pixels.
  HGLOBAL block = GlobalAlloc(GHND, size);
  if (auto* bytes = static_cast<BYTE*>(GlobalLock(block))) {
    // A block cut below 40 bytes stays all zeros, because the header would not fit in it.
    if (size >= 40) {
      BITMAPINFOHEADER h{};
      h.biSize = s.headerSize;
      h.biWidth = s.width;
      h.biHeight = s.height;
      h.biPlanes = 1;
      h.biBitCount = s.bitCount;
      h.biCompression = s.compression;
      h.biClrUsed = s.clrUsed;
      h.biClrImportant = s.clrImportant;
      WriteBitmapInfoHeader(bytes, h);
      if (palette)
        std::memcpy(bytes + 40, palette, slots * 4);
    }
    GlobalUnlock(block);
  }
  return SharedGlobalHandle(block);
}

// ---------------------------------------------------------------------------
// Creation

struct LayoutCase {
  std::int32_t format;
  int width;
  int height;
  // The distance from a shown row to the one below it, negative because rows are stored from the
  // bottom up.
  int stride;
  int slots; // palette entries in the block
  bool opaque;
};

TEST(ImageCreate, EveryFormatGetsABottomUpBlockLaidOutLikeADib)
{
  // Strides are rounded up to 4 bytes: ten Bgr24 pixels take 30 bytes and a stride of 32, and
  // eleven Indexed4 pixels take 44 bits and a stride of 8.
  const LayoutCase cases[] = {
      {PF::Grey8, 10, 10, -12, 256, true},
      {PF::GreyAlpha16, 10, 10, -20, 256, false},
      {PF::Bgr24, 10, 10, -32, 0, true},
      {PF::Bgra32, 10, 10, -40, 0, false},
      {PF::PremultipliedBgra32, 10, 10, -40, 0, false},
      {PF::Indexed1, 10, 3, -4, 2, true},
      {PF::Indexed4, 11, 3, -8, 16, true},
      {PF::Indexed8, 5, 2, -8, 256, true},
      {PF::IndexedAlpha16, 3, 2, -8, 256, false},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.format);
    Image image;
    ASSERT_EQ(image.Create(c.width, c.height, c.format, nullptr, nullptr, -1).GetCode(), 0u);
    EXPECT_EQ(image.GetStorageFormat(), c.format);
    EXPECT_EQ(image.GetViewFormat(), c.format);
    EXPECT_EQ(image.GetViewChannel(), kNoChannelView);
    EXPECT_EQ(image.GetViewMode(), kViewReadWrite);
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
    const RECT bounds = image.GetBounds();
    const RECT expected{0, 0, c.width, c.height};
    EXPECT_TRUE(EqualRect(&bounds, &expected));
    EXPECT_EQ(XOffsetOf(image), 0);
    std::uint8_t alpha = 0;
    // A format without stored alpha reports a constant 255; formats that store alpha report no
    // constant, even though the image is new.
    EXPECT_EQ(image.GetConstantChannel(kChannelAlpha, &alpha), c.opaque);
    if (c.opaque) {
      EXPECT_EQ(alpha, 255);
    }

    // These addresses are noted while the image still holds its lock. After the release they serve
    // for comparison with the block locked again.
    std::uint8_t* top = Row(image, 0);
    std::uint8_t* next = Row(image, 1);
    EXPECT_EQ(next - top, c.stride);

    SharedGlobalHandle block;
    image.ReleasePixels(&block);
    EXPECT_FALSE(image.HasPixels());
    ASSERT_FALSE(block.IsNull());
    EXPECT_EQ(GlobalFlags(block.Get()), 0u) << "the image gave its lock back";
    // For Grey8 at 10 by 10 the top row must be at 40 + 1024 + 9 * 12 = 1172 bytes from the start
    // of the block.
    auto* bytes = static_cast<BYTE*>(GlobalLock(block.Get()));
    const BITMAPINFOHEADER h = ReadBitmapInfoHeader(bytes);
    EXPECT_EQ(h.biHeight, c.height);
    EXPECT_EQ(static_cast<int>(h.biClrUsed), c.slots);
    // Row 0 is the last row stored.
    EXPECT_EQ(top, bytes + 40 + 4 * c.slots + (c.height - 1) * -c.stride);
    GlobalUnlock(block.Get());
  }
}

TEST(ImageCreate, PalettesOfNewImages)
{
  Image grey;
  ASSERT_EQ(grey.CreateGrey8(2, 2, nullptr).GetCode(), 0u);
  // The address is compared, not the content: grey images refer to the one shared ramp.
  EXPECT_EQ(grey.GetPalette(), GreyRampPalette);
  EXPECT_EQ(grey.GetPaletteCount(), 256);

  Image mono;
  ASSERT_EQ(mono.CreateIndexed(8, 1, PF::Indexed1, nullptr, nullptr, -1).GetCode(), 0u);
  ASSERT_EQ(mono.GetPaletteCount(), 2);
  const RGBQUAD* bw = mono.GetPalette();
  EXPECT_EQ(bw[0].rgbRed + bw[0].rgbGreen + bw[0].rgbBlue, 0);
  EXPECT_EQ(bw[1].rgbRed, 255);
  // The default palette marks its entries with 255 in the reserved byte, while a caller's entries
  // are kept as given, as the comparison below shows.
  EXPECT_EQ(bw[1].rgbReserved, 255);

  const RGBQUAD mine[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  Image indexed;
  ASSERT_EQ(indexed.CreateIndexed(4, 1, PF::Indexed8, nullptr, mine, 3).GetCode(), 0u);
  EXPECT_EQ(indexed.GetPaletteCount(), 3);
  // The count is the entries in use and the capacity is the slots the block has; an 8-bit block
  // keeps 256 slots even when three are filled.
  EXPECT_EQ(indexed.GetPaletteCapacity(), 256);
  EXPECT_EQ(std::memcmp(indexed.GetPalette(), mine, sizeof mine), 0);

  Image colour;
  ASSERT_EQ(colour.CreateBgr24(2, 2, nullptr).GetCode(), 0u);
  EXPECT_EQ(colour.GetPalette(), nullptr);
  EXPECT_EQ(colour.GetPaletteCount(), 0);
}

struct FillCase {
  std::int32_t format;
  Color fill;
  Bytes firstPixel;
};

TEST(ImageCreate, FillColourReachesEveryPixel)
{
  const Color colour(50, 100, 200, 128); // R 50, G 100, B 200, A 128
  // Integer luma with weights that add up to 256: 3850 + 15100 + 5600 = 24550, shifted right by 8
  // to give 95.
  const std::uint8_t luma = (77 * 50 + 151 * 100 + 28 * 200) >> 8;
  // Expected bytes are in memory order, blue first. In the premultiplied row, 200 * 128 / 255 is
  // 100.39 and is stored as 100; 100 gives 50 and 50 gives 25.
  const FillCase cases[] = {
      {PF::Grey8, Color(90, 90, 90, 255), {90}},
      {PF::GreyAlpha16, colour, {luma, 128}},
      {PF::Bgr24, colour, {200, 100, 50}},
      {PF::Bgra32, colour, {200, 100, 50, 128}},
      // Colour bytes times alpha over 255, truncated.
      {PF::PremultipliedBgra32, colour, {100, 50, 25, 128}},
      {PF::PremultipliedBgra32, Color(255, 255, 255, 0), {0, 0, 0, 0}},
      {PF::PremultipliedBgra32, Color(255, 7, 1, 255), {1, 7, 255, 255}},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.format);
    Image image;
    ASSERT_EQ(image.Create(3, 2, c.format, &c.fill, nullptr, -1).GetCode(), 0u);
    // The expected bytes also tell the pixel size, so one loop can step through every format in
    // the table.
    const std::size_t n = c.firstPixel.size();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Bytes(Row(image, y) + x * n, Row(image, y) + (x + 1) * n), c.firstPixel) << x << "," << y;
  }

  // A white fill of a black-and-white image sets every bit of the row.
  Image mono;
  const Color white(255, 255, 255, 255);
  ASSERT_EQ(mono.CreateIndexed(16, 2, PF::Indexed1, &white, nullptr, -1).GetCode(), 0u);
  // Sixteen pixels of one bit fill two bytes; the padding behind them is not examined.
  EXPECT_EQ(RowOf(mono, 1, 2), (Bytes{0xFF, 0xFF}));
}

TEST(ImageCreate, SameVisibleFormatAndSizeKeepsThePixels)
{
  const Color red(255, 0, 0, 255);
  Image image;
  ASSERT_EQ(image.CreateBgra32(100, 50, nullptr).GetCode(), 0u);
  // The address and the changed byte together show whether a later Create kept the block or made a
  // new one.
  std::uint8_t* before = Row(image, 0);
  before[0] = 77;
  ASSERT_EQ(image.CreateBgra32(100, 50, &red).GetCode(), 0u);
  EXPECT_EQ(Row(image, 0), before);
  EXPECT_EQ(Row(image, 0)[0], 77) << "the fill of a reused image is ignored";

  // One more row is a different size, so a new block is made and the fill applies: red is stored
  // as 0, 0, 255, 255.
  ASSERT_EQ(image.CreateBgra32(100, 51, &red).GetCode(), 0u);
  EXPECT_EQ(image.GetHeight(), 51);
  EXPECT_EQ(RowOf(image, 0, 4), (Bytes{0, 0, 255, 255}));

  // The test is on the visible format: Bgr24 storage seen as Bgra32 stays.
  Image viewed;
  ASSERT_EQ(viewed.CreateBgr24(100, 50, nullptr).GetCode(), 0u);
  ASSERT_EQ(viewed.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  // Callers that need a certain storage format must therefore check it after Create; asking for
  // Bgra32 here leaves Bgr24 underneath.
  ASSERT_EQ(viewed.CreateBgra32(100, 50, nullptr).GetCode(), 0u);
  EXPECT_EQ(viewed.GetStorageFormat(), PF::Bgr24);
  EXPECT_EQ(viewed.GetViewFormat(), PF::Bgra32);
}

TEST(ImageCreate, RefusedArguments)
{
  struct Case {
    const char* what;
    bool hadPixels;
    std::int32_t format;
    int width;
    bool indexedCreator;
    bool emptyAfter;
  };
  // The last two rows show the order of the checks: an unknown format is refused before the old
  // pixels are dropped, a zero width after. A caller cannot assume that a refused Create left the
  // image as it was.
  const Case cases[] = {
      {"format 9", false, 9, 4, false, true},
      {"format -1", false, -1, 4, false, true},
      {"CreateIndexed of Bgra32", false, PF::Bgra32, 4, true, true},
      {"unknown format keeps pixels", true, 9, 4, false, false},
      {"zero width drops the old pixels", true, PF::Bgr24, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    if (c.hadPixels) {
      ASSERT_EQ(image.CreateGrey8(3, 3, nullptr).GetCode(), 0u);
    }
    // CreateIndexed takes palette formats, so it refuses Bgra32, which Create accepts.
    ErrorResult result = c.indexedCreator ? image.CreateIndexed(c.width, 10, c.format, nullptr, nullptr, -1)
                                          : image.Create(c.width, 10, c.format, nullptr, nullptr, -1);
    EXPECT_EQ(result.GetCode(), static_cast<std::uint32_t>(kErrInvalidArgument));
    EXPECT_EQ(image.HasPixels(), !c.emptyAfter);
  }
}

TEST(ImageCreate, BlockAllocationFailureIs102AndLeavesTheImageEmpty)
{
  Image image;
  ASSERT_EQ(image.CreateGrey8(4, 4, nullptr).GetCode(), 0u);
  testing_hooks::FailNextAllocation();
  // The format differs from the old one, so the grey pixels are given up before the new block is
  // requested. When that request fails there is nothing to go back to.
  EXPECT_EQ(image.CreateBgr24(4, 4, nullptr).GetCode(), static_cast<std::uint32_t>(kErrOutOfMemory));
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  EXPECT_FALSE(image.HasPixels());
}

TEST(ImageCreate, CompatibleImageTakesTheModelsFormatPaletteViewAndOrigin)
{
  const RGBQUAD entries[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
  Image model;
  ASSERT_EQ(model.CreateIndexed(8, 8, PF::Indexed8, nullptr, entries, 2).GetCode(), 0u);
  ASSERT_EQ(model.ViewAsFormat(PF::Bgra32, kViewReadOnly).GetCode(), 0u);
  model.OffsetBounds(5, 7);

  Image image;
  // The size comes from the arguments and the origin from the model: 3 by 2 at (5, 7) gives the
  // bounds 5, 7, 8, 9.
  ASSERT_EQ(image.CreateCompatible(3, 2, model, kViewReadOnly, nullptr).GetCode(), 0u);
  EXPECT_EQ(image.GetStorageFormat(), PF::Indexed8);
  EXPECT_EQ(image.GetViewFormat(), PF::Bgra32);
  EXPECT_EQ(image.GetPaletteCount(), 2);
  EXPECT_EQ(std::memcmp(image.GetPalette(), entries, sizeof entries), 0);
  const RECT bounds = image.GetBounds();
  const RECT expected{5, 7, 8, 9};
  EXPECT_TRUE(EqualRect(&bounds, &expected));

  Image channel;
  ASSERT_EQ(channel.CreateBgra32(4, 4, nullptr).GetCode(), 0u);
  ASSERT_EQ(channel.ViewChannel(kChannelAlpha, kViewReadWrite).GetCode(), 0u);
  Image like;
  // CreateLike takes the size from the model as well. The channel is carried over, but the view
  // mode is the one asked for here and not the model's.
  ASSERT_EQ(like.CreateLike(channel, kViewWriteOnly, nullptr).GetCode(), 0u);
  EXPECT_EQ(like.GetViewChannel(), kChannelAlpha);
  EXPECT_EQ(like.GetViewMode(), kViewWriteOnly);
  EXPECT_EQ(like.GetWidth(), 4);

  // A view the new image cannot take (read-only pair asked read-write) comes
  // back as the result instead of being thrown.
  Image refused;
  EXPECT_EQ(refused.CreateCompatible(3, 2, model, kViewReadWrite, nullptr).GetCode(),
            static_cast<std::uint32_t>(kErrInvalidArgument));
}

TEST(ImageCreate, ConstantChannels)
{
  Image bgr, bgra;
  ASSERT_EQ(bgr.CreateBgr24(2, 2, nullptr).GetCode(), 0u);
  ASSERT_EQ(bgra.CreateBgra32(2, 2, nullptr).GetCode(), 0u);
  std::uint8_t value = 0;
  // Bgr24 has no alpha byte, so every pixel counts as opaque. Colour channels vary from pixel to
  // pixel and give false, as does alpha that is really stored.
  EXPECT_TRUE(bgr.GetConstantChannel(kChannelAlpha, &value));
  EXPECT_EQ(value, 255);
  EXPECT_FALSE(bgr.GetConstantChannel(kChannelG, &value));
  EXPECT_FALSE(bgr.GetConstantChannel(kChannelGrey, &value));
  EXPECT_FALSE(bgra.GetConstantChannel(kChannelAlpha, &value));
}

// ---------------------------------------------------------------------------
// Attaching blocks

TEST(ImageAttach, ClipRectangleSelectsRowsOfBottomUpAndTopDownBitmaps)
{
  // A positive height stores the bottom row first and a negative one the top row first; the shown
  // result must be the same for both.
  for (int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    DibLayout layout;
    layout.width = 8;
    layout.height = 4 * sign;
    layout.bitCount = 24;
    SharedGlobalHandle block = MakeDib(layout);
    auto* bytes = static_cast<BYTE*>(GlobalLock(block.Get()));
    // Stored row r holds the byte r in every position.
    for (int r = 0; r < 4; ++r)
      std::memset(bytes + 40 + r * 24, r, 24);
    GlobalUnlock(block.Get());

    Image image;
    // The clip is in the coordinates where the bitmap starts at (100, 50). It takes columns 2 to 5
    // and rows 1 and 2, so the image is 4 by 2.
    const RECT clip{102, 51, 106, 53};
    ASSERT_EQ(image.AttachDib(block, clip, 100, 50, PF::None).GetCode(), 0u);
    EXPECT_EQ(image.GetStorageFormat(), PF::Bgr24);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 2);
    const RECT bounds = image.GetBounds();
    EXPECT_TRUE(EqualRect(&bounds, &clip));
    // Shown row 0 is bitmap row 1 from the top.
    const int stored = sign > 0 ? 2 : 1;
    // Row 1 from the top is stored row 4 - 1 - 1 = 2 when bottom-up. Two pixels of 3 bytes are
    // skipped, giving offset 40 + 48 + 6 = 94. The earlier address still holds because the image
    // keeps the block locked.
    EXPECT_EQ(Row(image, 0), bytes + 40 + stored * 24 + 2 * 3);
    EXPECT_EQ(Row(image, 0)[0], stored);
    EXPECT_EQ(GlobalFlags(block.Get()), 1u);
    EXPECT_EQ(block.GetRefCount(), 2);
  }
}

TEST(ImageAttach, SubByteClipGivesAnXOffset)
{
  DibLayout layout;
  layout.width = 32;
  layout.height = 2;
  layout.bitCount = 1;
  Image image;
  // Pixel 11 is bit 3 of byte 1. A row address can reach the byte, and the remaining 3 has to be
  // kept as the offset.
  const RECT clip{11, 0, 20, 2};
  ASSERT_EQ(image.AttachDib(MakeDib(layout), clip, 0, 0, PF::None).GetCode(), 0u);
  EXPECT_EQ(XOffsetOf(image), 3);
}

TEST(ImageAttach, SecondBlockIsRefusedWith110AndReleased)
{
  DibLayout layout;
  Image image;
  ASSERT_EQ(image.AttachDib(MakeDib(layout), WholeRect, 0, 0, PF::None).GetCode(), 0u);
  SharedGlobalHandle second = MakeDib(layout);
  EXPECT_EQ(image.AttachDib(second, WholeRect, 0, 0, PF::None).GetCode(), static_cast<std::uint32_t>(kErrWrongState));
  // The refused attach must give back both the reference and the lock it may have taken, or the
  // second block would never be freed.
  EXPECT_EQ(second.GetRefCount(), 1);
  EXPECT_EQ(GlobalFlags(second.Get()), 0u);
}

TEST(ImageAttach, UnlockableBlockIs102)
{
  Image image;
  // A moveable block of zero bytes has no memory behind its handle, so locking it fails.
  SharedGlobalHandle empty(GlobalAlloc(GHND, 0));
  EXPECT_EQ(image.AttachDib(empty, WholeRect, 0, 0, PF::None).GetCode(), static_cast<std::uint32_t>(kErrOutOfMemory));
  EXPECT_FALSE(image.HasPixels());
}

TEST(ImageAttach, GreyFormatGivenWithAShortPaletteUsesTheGreyRamp)
{
  DibLayout layout;
  // One entry short of a full ramp, and the entries present are all black. With Grey8 asked for by
  // name, the image uses the shared ramp in place of the block's own table.
  layout.clrUsed = 255;
  Image image;
  ASSERT_EQ(image.AttachDib(MakeDib(layout), WholeRect, 0, 0, PF::Grey8).GetCode(), 0u);
  EXPECT_EQ(image.GetPalette(), GreyRampPalette);
  EXPECT_EQ(image.GetPaletteCount(), 256);
  EXPECT_EQ(image.GetPaletteCapacity(), 256);
}

TEST(ImageAttach, FormatFromTheHeaderSeesAGreyRamp)
{
  DibLayout layout;
  layout.clrUsed = 256;
  Image grey, indexed;
  // PF::None lets the header and palette decide. Both blocks are 8-bit with 256 entries; the ramp
  // makes the first Grey8, and the black table makes the second Indexed8.
  ASSERT_EQ(grey.AttachDib(MakeDib(layout, GreyRampPalette), WholeRect, 0, 0, PF::None).GetCode(), 0u);
  EXPECT_EQ(grey.GetStorageFormat(), PF::Grey8);
  ASSERT_EQ(indexed.AttachDib(MakeDib(layout), WholeRect, 0, 0, PF::None).GetCode(), 0u);
  EXPECT_EQ(indexed.GetStorageFormat(), PF::Indexed8);
}

// A header is believed only as far as the block it sits in bears it out.
TEST(ImageAttach, MalformedHeadersAreRefusedWith101)
{
  struct Case {
    const char* what;
    DibLayout layout;
    RECT clip;
    std::int32_t format;
  };
  // Starts from the default 4 by 3 layout and applies one change, so each row of the table shows
  // what is wrong with it and nothing else.
  auto layout = [](auto change) {
    DibLayout s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"clip one pixel outside", {}, {0, 0, 5, 3}, PF::None},
      {"clip above the bitmap", {}, {0, -1, 4, 3}, PF::None},
      {"empty clip", {}, {1, 1, 1, 2}, PF::None},
      {"core header size", layout([](DibLayout& s) { s.headerSize = 12; }), WholeRect, PF::None},
      {"v5 header size", layout([](DibLayout& s) { s.headerSize = 124; }), WholeRect, PF::None},
      {"bit count 2", layout([](DibLayout& s) { s.bitCount = 2; }), WholeRect, PF::None},
      {"bit count 0", layout([](DibLayout& s) { s.bitCount = 0; }), WholeRect, PF::None},
      {"width 0", layout([](DibLayout& s) { s.width = 0; }), WholeRect, PF::None},
      {"negative width", layout([](DibLayout& s) { s.width = -4; }), WholeRect, PF::None},
      {"height 0", layout([](DibLayout& s) { s.height = 0; }), WholeRect, PF::None},
      {"lowest height", layout([](DibLayout& s) {
         s.height = std::numeric_limits<std::int32_t>::min();
         // Takes the enormous pixel size away again, leaving the 1064 bytes of header and palette.
         // The height cannot be negated in 32 bits, so it has to be caught before any row
         // arithmetic.
         s.sizeAdjust = -(std::int64_t{4} << 31);
       }),
       WholeRect, PF::None},
      {"compressed", layout([](DibLayout& s) { s.compression = BI_RLE8; }), WholeRect, PF::None},
      {"300 colours", layout([](DibLayout& s) { s.clrUsed = 300; }), WholeRect, PF::None},
      {"more important colours than entries", layout([](DibLayout& s) { s.clrImportant = 257; }), WholeRect, PF::None},
      {"important colours without a palette", layout([](DibLayout& s) {
         s.bitCount = 24;
         s.clrImportant = 4;
       }),
       WholeRect, PF::None},
      {"last row one byte short", layout([](DibLayout& s) { s.sizeAdjust = -1; }), WholeRect, PF::None},
      {"palette cut off", layout([](DibLayout& s) { s.sizeAdjust = -(4 * 256 + 12 - 20); }), WholeRect, PF::None},
      {"header cut off", layout([](DibLayout& s) { s.sizeAdjust = -(40 + 4 * 256 + 12 - 39); }), WholeRect, PF::None},
      {"rows claimed far beyond the block", layout([](DibLayout& s) {
         s.height = 1 << 30;
         // Leaves room for one row of 4 bytes behind the palette, while the header claims
         // 1073741824 of them.
         s.sizeAdjust = -(std::int64_t{4} << 30) + 4;
       }),
       WholeRect, PF::None},
      {"row wider than 2 GB", layout([](DibLayout& s) {
         s.width = 0x7FFFFFFF;
         s.bitCount = 32;
         s.height = 1;
         // Leaves 64 bytes behind the header. The claimed row needs almost 8 GB, which a 32-bit
         // stride cannot hold.
         s.sizeAdjust = -(std::int64_t{0x7FFFFFFF} * 4) + 64;
       }),
       WholeRect, PF::None},
      {"format of another bit count", {}, WholeRect, PF::Bgra32},
      {"format out of range", {}, WholeRect, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedGlobalHandle block = MakeDib(c.layout);
    ASSERT_FALSE(block.IsNull());
    Image image;
    EXPECT_EQ(image.AttachDib(block, c.clip, 0, 0, c.format).GetCode(),
              static_cast<std::uint32_t>(kErrInvalidArgument));
    // A refusal must leave no trace on either side: the image stays empty, and the block ends with
    // no lock and with the single reference held here.
    EXPECT_FALSE(image.HasPixels());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(GlobalFlags(block.Get()), 0u);
    EXPECT_EQ(block.GetRefCount(), 1);
  }
}

TEST(ImageAttach, BitmapWhoseRightEdgeLeavesTheCoordinateSpaceIsRefused)
{
  DibLayout layout;
  Image image;
  // The left edge is 2 below the largest int and the bitmap is 4 wide, so the right edge would
  // pass it by 2.
  EXPECT_EQ(image.AttachDib(MakeDib(layout), WholeRect, std::numeric_limits<int>::max() - 2, 0, PF::None).GetCode(),
            static_cast<std::uint32_t>(kErrInvalidArgument));
}

// ---------------------------------------------------------------------------
// Attached memory and ownership

TEST(ImageMemory, AttachShowsTheCallersMemory)
{
  Bytes memory(3 * 8, 0);
  Image image;
  // Two Bgr24 pixels take 6 of the 8 bytes in a row. Memory is attached top row first, so row 2
  // starts at byte 16.
  ASSERT_EQ(image.AttachMemory({PF::Bgr24, 2, 3, memory.data(), 8}).GetCode(), 0u);
  EXPECT_EQ(Row(image, 2), memory.data() + 16);
  EXPECT_EQ(image.GetPalette(), nullptr);
  std::uint8_t alpha = 0;
  EXPECT_TRUE(image.GetConstantChannel(kChannelAlpha, &alpha));
  const RECT bounds = image.GetBounds();
  const RECT expected{0, 0, 2, 3};
  EXPECT_TRUE(EqualRect(&bounds, &expected));

  // An image that already has pixels refuses more memory with 101, whereas a second block through
  // AttachDib gives 110.
  EXPECT_EQ(image.AttachMemory({PF::Bgr24, 2, 3, memory.data(), 8}).GetCode(),
            static_cast<std::uint32_t>(kErrInvalidArgument));
  Image bad;
  EXPECT_EQ(bad.AttachMemory({12, 2, 3, memory.data(), 8}).GetCode(), static_cast<std::uint32_t>(kErrInvalidArgument));
  EXPECT_EQ(bad.AttachMemory({PF::Bgr24, -2, 3, memory.data(), 8}).GetCode(),
            static_cast<std::uint32_t>(kErrInvalidArgument));
}

TEST(ImageMemory, MakeOwnedCopiesAndDetachesFromTheCallersMemory)
{
  Bytes memory = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  Image image;
  ASSERT_EQ(image.AttachMemory({PF::Bgr24, 2, 2, memory.data(), 8}).GetCode(), 0u);
  ASSERT_EQ(image.MakeOwned().GetCode(), 0u);
  EXPECT_NE(Row(image, 0), memory.data());
  EXPECT_EQ(RowOf(image, 0, 6), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(RowOf(image, 1, 6), (Bytes{7, 8, 9, 10, 11, 12}));
  // Changing the caller's byte after the copy must not reach the image, which still reads 1.
  memory[0] = 99;
  EXPECT_EQ(Row(image, 0)[0], 1);

  // An image that holds a block is left as it is.
  std::uint8_t* owned = Row(image, 0);
  ASSERT_EQ(image.MakeOwned().GetCode(), 0u);
  EXPECT_EQ(Row(image, 0), owned);
}

TEST(ImageMemory, MakeOwnedKeepsSubBytePixelsInPlaceAndTheView)
{
  // Bits 3 to 12 of each row form the image; everything else is noise that
  // must not leak into the copy's pixels.
  Bytes memory = {0b101'10110, 0b0101'1111, 0b010'01001, 0b1010'0000};
  Image parent;
  ASSERT_EQ(parent.AttachMemory({PF::Indexed1, 16, 2, memory.data(), 2}).GetCode(), 0u);
  // Columns 3 up to 13 are ten pixels: the last five bits of one byte and the first five of the
  // next. The offset of 3 must survive the copy, or the pixels would shift.
  Image image;
  ASSERT_EQ(image.ShareRect(parent, 3, 0, 13, 2, false).GetCode(), 0u);
  // Seen as Indexed8, each one-bit pixel is read as a whole byte, so the rows can be compared
  // directly.
  ASSERT_EQ(image.ViewAsFormat(PF::Indexed8, kViewReadWrite).GetCode(), 0u);
  ASSERT_EQ(image.MakeOwned().GetCode(), 0u);
  // Clears the source, so that a row still read from the caller's memory would come back as zeros.
  memory.assign(memory.size(), 0);

  EXPECT_EQ(image.GetViewFormat(), PF::Indexed8);
  std::uint8_t* row = nullptr;
  ASSERT_EQ(image.LockRow(&row, 0, 0, -1).GetCode(), 0u);
  EXPECT_EQ(Bytes(row, row + 10), (Bytes{1, 0, 1, 1, 0, 0, 1, 0, 1, 1}));
  image.UnlockRow(0);
  ASSERT_EQ(image.LockRow(&row, 1, 0, -1).GetCode(), 0u);
  EXPECT_EQ(Bytes(row, row + 10), (Bytes{0, 1, 0, 0, 1, 1, 0, 1, 0, 0}));
  image.UnlockRow(1);
}

TEST(ImageMemory, MakeOwnedFailureLeavesTheImageOnTheCallersMemory)
{
  Bytes memory(8, 5);
  Image image;
  ASSERT_EQ(image.AttachMemory({PF::Grey8, 4, 2, memory.data(), 4}).GetCode(), 0u);
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(image.MakeOwned().GetCode(), static_cast<std::uint32_t>(kErrOutOfMemory));
  testing_hooks::ResetAllocationFailure();
  // The image may leave the caller's memory once the new block exists and not before; a failed
  // copy keeps the old pixels usable.
  EXPECT_EQ(Row(image, 0), memory.data());
}

// ---------------------------------------------------------------------------
// Sharing

TEST(ImageShare, AssignmentSharesPixelsAndTheLastImageFreesTheBlock)
{
  SharedGlobalHandle block;
  ASSERT_EQ(CreateDibBlock(&block, 4, 4, 24, false, nullptr, nullptr, -1).GetCode(), 0u);
  {
    Image b;
    ASSERT_EQ(b.AttachDib(block, WholeRect, 0, 0, PF::None).GetCode(), 0u);
    auto a = std::make_unique<Image>();
    *a = b;
    // Three references: the handle here and the two images. Only the images hold locks, hence the
    // 2 below.
    EXPECT_EQ(block.GetRefCount(), 3);
    EXPECT_EQ(GlobalFlags(block.Get()), 2u);
    Row(*a, 1)[2] = 42;
    EXPECT_EQ(Row(b, 1)[2], 42);

    Image c(*a);
    // The image that was copied from goes first. The copy has its own reference and lock, so its
    // pixels remain and the count stays at three.
    a.reset();
    EXPECT_EQ(Row(c, 1)[2], 42);
    EXPECT_EQ(block.GetRefCount(), 3);

    Image& alias = c;
    // If assignment let go of the target's pixels before reading the source, this would leave the
    // image empty.
    c = alias; // assigning an image to itself changes nothing
    EXPECT_EQ(Row(c, 1)[2], 42);
    EXPECT_EQ(block.GetRefCount(), 3);

    // Assigning an empty image releases the reference and the lock.
    c = Image();
    EXPECT_FALSE(c.HasPixels());
    EXPECT_EQ(block.GetRefCount(), 2);
  }
  EXPECT_EQ(block.GetRefCount(), 1);
  EXPECT_EQ(GlobalFlags(block.Get()), 0u);
  // The images are gone; without them the pixels live only as long as this handle.
  auto* bytes = static_cast<BYTE*>(GlobalLock(block.Get()));
  // Rows here take 12 bytes and are stored bottom up, so shown row 1 of 4 is stored row 2, and the
  // byte is at 40 + 24 + 2 = 66.
  EXPECT_EQ(bytes[40 + 2 * 12 + 2], 42);
  GlobalUnlock(block.Get());
}

// The preview's worker and the window that shows its result hold one block
// from two threads: shares made and dropped at once on several threads leave
// the count and the block's locks exact.
TEST(ImageShare, SharesMadeAndDroppedOnSeveralThreadsAtOnceKeepTheCountExact)
{
  Image original;
  ASSERT_EQ(original.CreateBgr24(8, 8, nullptr).GetCode(), 0u);
  // A marker that every share must see. It is written before the threads start, and they do
  // nothing but read it.
  Row(original, 3)[5] = 77;
  SharedGlobalHandle block;
  // Moves the block out to a handle, so that its count and locks can be watched from outside the
  // image.
  original.ReleasePixels(&block);
  Image shown;
  ASSERT_EQ(shown.AttachDib(block, WholeRect, 0, 0, PF::None).GetCode(), 0u);
  ASSERT_EQ(block.GetRefCount(), 2);

  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::atomic<int> ready{0};
  // Failures are tallied in an atomic and checked after the threads have been joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ++ready;
      // Holds each thread until all eight are running, so that their rounds overlap.
      while (ready.load() < kThreads) {
      }
      // Each round makes two shares, one by copying and one by ShareFrom, and drops both at its
      // end. At most 16 shares and the shown image hold locks at once.
      for (int i = 0; i < kRounds; ++i) {
        Image share(shown);
        if (Row(share, 3)[5] != 77)
          ++wrong;
        Image second;
        if (second.ShareFrom(share).GetCode() != 0)
          ++wrong;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // A lost increment or decrement would leave this above or below the two that remain, the handle
  // and the shown image.
  EXPECT_EQ(block.GetRefCount(), 2);
  EXPECT_EQ(GlobalFlags(block.Get()), 1u);
  shown.Clear();
  EXPECT_EQ(block.GetRefCount(), 1);
  EXPECT_EQ(GlobalFlags(block.Get()), 0u);
}

TEST(ImageShare, AssignmentReappliesTheView)
{
  Image format;
  ASSERT_EQ(format.CreateBgr24(4, 2, nullptr).GetCode(), 0u);
  ASSERT_EQ(format.ViewAsFormat(PF::Grey8, kViewReadOnly).GetCode(), 0u);
  Image copy;
  copy = format;
  EXPECT_EQ(copy.GetStorageFormat(), PF::Bgr24);
  EXPECT_EQ(copy.GetViewFormat(), PF::Grey8);
  EXPECT_EQ(copy.GetViewMode(), kViewReadOnly);

  Image channel;
  ASSERT_EQ(channel.CreateBgra32(4, 2, nullptr).GetCode(), 0u);
  ASSERT_EQ(channel.ViewChannel(kChannelG, kViewWriteOnly).GetCode(), 0u);
  Image copied(channel);
  EXPECT_EQ(copied.GetViewChannel(), kChannelG);
  EXPECT_EQ(copied.GetViewFormat(), PF::Grey8);
  // Green is the second byte of a Bgra32 pixel, hence offset 1.
  EXPECT_EQ(copied.GetChannelByteOffset(), 1);
  EXPECT_EQ(copied.GetViewMode(), kViewWriteOnly);

  // ShareFrom alone shows the storage.
  Image shared;
  ASSERT_EQ(shared.ShareFrom(channel).GetCode(), 0u);
  EXPECT_EQ(shared.GetViewFormat(), PF::Bgra32);
  EXPECT_EQ(shared.GetViewChannel(), kNoChannelView);
  // ShareFrom needs an empty target, unlike assignment, which replaces what the target held.
  EXPECT_EQ(shared.ShareFrom(channel).GetCode(), static_cast<std::uint32_t>(kErrInvalidArgument));
}

TEST(ImageShare, ViewThatCannotBeRecreatedLeavesACopyEmptyAndThrowsFromAssignment)
{
  Image viewed;
  ASSERT_EQ(viewed.CreateBgr24(4, 2, nullptr).GetCode(), 0u);
  ASSERT_EQ(viewed.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);

  testing_hooks::FailNextAllocation(); // the copy's row buffer array
  Image copy(viewed);
  testing_hooks::ResetAllocationFailure();
  // A failed copy throws nothing, so callers who copy a viewed image have to ask HasPixels
  // afterwards. Assignment reports the same failure by throwing.
  EXPECT_FALSE(copy.HasPixels());

  Image assigned;
  testing_hooks::FailNextAllocation();
  try {
    assigned = viewed;
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), static_cast<std::uint32_t>(kErrOutOfMemory));
  }
  testing_hooks::ResetAllocationFailure();
}

TEST(ImageShare, ShareRectPlacesSubBytePixels)
{
  struct Case {
    std::int32_t format;
    RECT rect;
    std::ptrdiff_t bytes;
    // Counted in pixels, not bits: Indexed4 pixel 3 is the second half of byte 1, so its offset is
    // 1 and not 4.
    int xOffset;
  };
  const Case cases[] = {
      {PF::Indexed1, {3, 0, 11, 4}, 0, 3}, {PF::Indexed1, {9, 0, 17, 4}, 1, 1}, {PF::Indexed4, {3, 1, 5, 4}, 1, 1},
      {PF::Indexed8, {5, 2, 9, 4}, 5, 0},  {PF::Bgr24, {2, 1, 4, 3}, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Image parent;
    ASSERT_EQ(parent.Create(32, 4, c.format, nullptr, nullptr, -1).GetCode(), 0u);
    Image child;
    ASSERT_EQ(child.ShareRect(parent, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, false).GetCode(), 0u);
    EXPECT_EQ(Row(child, 0), Row(parent, c.rect.top) + c.bytes);
    EXPECT_EQ(XOffsetOf(child), c.xOffset);
    EXPECT_EQ(child.GetWidth(), c.rect.right - c.rect.left);
    EXPECT_EQ(child.GetHeight(), c.rect.bottom - c.rect.top);
    const RECT bounds = child.GetBounds();
    EXPECT_TRUE(EqualRect(&bounds, &c.rect));
  }

  // A share of a share counts from the root's bits: pixel 3 + 6 = 9.
  Image root, first, second;
  ASSERT_EQ(root.CreateIndexed(32, 1, PF::Indexed1, nullptr, nullptr, -1).GetCode(), 0u);
  ASSERT_EQ(first.ShareRect(root, 3, 0, 20, 1, false).GetCode(), 0u);
  // The offset already held by the first share must be added before dividing by eight. Its row
  // address plus 6 bits alone would give byte 0, offset 6, and the wrong pixel.
  ASSERT_EQ(second.ShareRect(first, 6, 0, 10, 1, true).GetCode(), 0u);
  EXPECT_EQ(Row(second, 0), Row(root, 0) + 1);
  EXPECT_EQ(XOffsetOf(second), 1);
}

TEST(ImageShare, RelativeShareRectCountsFromTheParentsOrigin)
{
  Image parent;
  ASSERT_EQ(parent.CreateGrey8(20, 20, nullptr).GetCode(), 0u);
  parent.OffsetBounds(100, 50);
  Image child;
  // The rectangle is moved by the parent's origin, so 0 to 10 becomes 100 to 110 across and 50 to
  // 60 down.
  ASSERT_EQ(child.ShareRect(parent, 0, 0, 10, 10, true).GetCode(), 0u);
  const RECT bounds = child.GetBounds();
  const RECT expected{100, 50, 110, 60};
  EXPECT_TRUE(EqualRect(&bounds, &expected));
  EXPECT_EQ(Row(child, 0), Row(parent, 0));

  Row(child, 3)[4] = 9;
  EXPECT_EQ(Row(parent, 3)[4], 9);
}

TEST(ImageShare, ShareRectOutsideTheParentIs101)
{
  Image parent;
  ASSERT_EQ(parent.CreateGrey8(20, 10, nullptr).GetCode(), 0u);
  parent.OffsetBounds(100, 50);
  struct Case {
    const char* what;
    RECT rect;
    bool relative;
  };
  // The parent covers 100 to 120 across and 50 to 60 down. In the last row, moving the right edge
  // by 100 would overflow an int, so the range has to be checked without that sum wrapping into a
  // valid-looking value.
  const Case cases[] = {
      {"left of the parent", {99, 50, 110, 60}, false},
      {"below the parent", {100, 51, 110, 61}, false},
      {"past the right edge", {115, 50, 121, 60}, false},
      {"relative, past the bottom", {0, 5, 10, 11}, true},
      {"relative, in absolute numbers", {100, 50, 110, 60}, true},
      {"turned inside out", {110, 50, 100, 60}, false},
      {"overflowing coordinates", {0, 0, std::numeric_limits<int>::max(), 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image child;
    EXPECT_EQ(child.ShareRect(parent, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.relative).GetCode(),
              static_cast<std::uint32_t>(kErrInvalidArgument));
    EXPECT_FALSE(child.HasPixels());
  }
  Image empty, child;
  // An image without pixels has nothing to share, so even an empty rectangle is refused.
  EXPECT_EQ(child.ShareRect(empty, 0, 0, 0, 0, false).GetCode(), static_cast<std::uint32_t>(kErrInvalidArgument));
  Image busy;
  ASSERT_EQ(busy.CreateGrey8(1, 1, nullptr).GetCode(), 0u);
  // The rectangle is valid here; the refusal comes from the target, which already has pixels.
  EXPECT_EQ(busy.ShareRect(parent, 100, 50, 101, 51, false).GetCode(), static_cast<std::uint32_t>(kErrInvalidArgument));
}

TEST(ImageShare, TakeOverMovesPixelsAndTheLock)
{
  SharedGlobalHandle block;
  const RGBQUAD entries[2] = {{1, 1, 1, 0}, {2, 2, 2, 0}};
  ASSERT_EQ(CreateDibBlock(&block, 4, 2, 8, false, nullptr, entries, 2).GetCode(), 0u);
  Image giver;
  ASSERT_EQ(giver.AttachDib(block, WholeRect, 10, 20, PF::None).GetCode(), 0u);
  std::uint8_t* pixels = Row(giver, 0);
  ASSERT_EQ(giver.ViewAsFormat(PF::Bgra32, kViewReadOnly).GetCode(), 0u);

  Image taker;
  ASSERT_EQ(taker.CreateBgr24(1, 1, nullptr).GetCode(), 0u);
  // The taker's own pixels are dropped first, and then the giver's reference and lock pass over.
  // No new ones are added, so the count below is 2, for the handle and the taker, with one lock.
  taker.TakeOver(giver);
  EXPECT_FALSE(giver.HasPixels());
  EXPECT_EQ(giver.GetStorageFormat(), PF::None);
  EXPECT_EQ(taker.GetStorageFormat(), PF::Indexed8);
  EXPECT_EQ(taker.GetViewFormat(), PF::Indexed8) << "the view is not carried over";
  EXPECT_EQ(Row(taker, 0), pixels);
  EXPECT_EQ(taker.GetPaletteCount(), 2);
  EXPECT_EQ(std::memcmp(taker.GetPalette(), entries, sizeof entries), 0);
  const RECT bounds = taker.GetBounds();
  const RECT expected{10, 20, 14, 22};
  EXPECT_TRUE(EqualRect(&bounds, &expected));
  EXPECT_EQ(block.GetRefCount(), 2);
  EXPECT_EQ(GlobalFlags(block.Get()), 1u);

  // Taking over from itself must do nothing; emptying the target first would lose the pixels.
  taker.TakeOver(taker);
  EXPECT_EQ(Row(taker, 0), pixels);
}

} // namespace
