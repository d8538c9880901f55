#include "platform/base/Allocation.h"
#include "platform/base/DibHeaders.h"
#include "platform/base/GlobalMemory.h"
#include "platform/base/Resources.h"
#include "platform/base/WinTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(WinTypes, WidthsMatchThe32BitProgram)
{
  static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(UINT) == 4 && sizeof(WORD) == 2);
  static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
  static_assert(sizeof(LRESULT) == sizeof(void*));
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(GetBValue(0x563412u), 0x56);
}

TEST(Rect, IntersectEqualAndEmpty)
{
  RECT a, b, r;
  SetRect(&a, 0, 0, 10, 10);
  SetRect(&b, 5, -5, 20, 5);
  ASSERT_TRUE(IntersectRect(&r, &a, &b));
  RECT expected{5, 0, 10, 5};
  EXPECT_TRUE(EqualRect(&r, &expected));

  SetRect(&b, 10, 0, 20, 10); // touching edges do not overlap
  EXPECT_FALSE(IntersectRect(&r, &a, &b));
  RECT zero{0, 0, 0, 0};
  EXPECT_TRUE(EqualRect(&r, &zero));

  RECT inverted{5, 5, 4, 9};
  EXPECT_TRUE(IsRectEmpty(&inverted));
  EXPECT_FALSE(IsRectEmpty(&a));
  RECT copy;
  CopyRect(&copy, &a);
  EXPECT_TRUE(EqualRect(&copy, &a));
}

TEST(MulDiv, RoundsHalfAwayFromZeroWith64BitIntermediate)
{
  struct Case {
    int n, num, den, expected;
  } cases[] = {
      {7, 1, 2, 4},           {-7, 1, 2, -4}, {5, 1, 3, 2},    {100000, 100000, 100000, 100000},
      {2000000000, 3, 2, -1}, {1, 1, 0, -1},  {10, -3, 4, -8}, {-10, -3, -4, -8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.expected) << c.n << "*" << c.num << "/" << c.den;
}

TEST(DibHeaders, InfoHeaderRoundTripsThroughLittleEndianBytes)
{
  BITMAPINFOHEADER h{40, -3, 7, 1, 24, BI_RLE8, 123456, 2835, -1, 256, 16};
  BYTE bytes[BITMAPINFOHEADER::kBytes];
  WriteBitmapInfoHeader(bytes, h);
  EXPECT_EQ(bytes[0], 40);
  EXPECT_EQ(bytes[4], 0xFD); // -3, little-endian
  EXPECT_EQ(bytes[7], 0xFF);
  EXPECT_EQ(bytes[14], 24);
  BITMAPINFOHEADER back = ReadBitmapInfoHeader(bytes);
  EXPECT_EQ(back.biWidth, -3);
  EXPECT_EQ(back.biHeight, 7);
  EXPECT_EQ(back.biCompression, BI_RLE8);
  EXPECT_EQ(back.biSizeImage, 123456u);
  EXPECT_EQ(back.biYPelsPerMeter, -1);
  EXPECT_EQ(back.biClrImportant, 16u);

  BITMAPFILEHEADER f{0x4D42, 1000, 0, 0, 54};
  BYTE fb[BITMAPFILEHEADER::kBytes];
  WriteBitmapFileHeader(fb, f);
  EXPECT_EQ(fb[0], 'B');
  EXPECT_EQ(fb[1], 'M');
  EXPECT_EQ(ReadBitmapFileHeader(fb).bfOffBits, 54u);

  BITMAPCOREHEADER c{12, 640, 480, 1, 8};
  BYTE cb[BITMAPCOREHEADER::kBytes];
  WriteBitmapCoreHeader(cb, c);
  EXPECT_EQ(ReadBitmapCoreHeader(cb).bcHeight, 480);
}

TEST(GlobalMemory, LocksZeroFillAndResize)
{
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 64u);
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(p[i], 0);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h), 2u);
  p[10] = 7;

  // A locked block has handed out its address: it cannot grow.
  EXPECT_EQ(GlobalReAlloc(h, 128, GMEM_MOVEABLE | GMEM_ZEROINIT), nullptr);
  EXPECT_EQ(GlobalSize(h), 64u);
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h)); // no lock left to drop

  ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  p = static_cast<BYTE*>(GlobalLock(h));
  EXPECT_EQ(p[10], 7);
  EXPECT_EQ(p[4095], 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
}

TEST(GlobalMemory, FreedLargeBlocksServeLaterRequestsZeroed)
{
  ReleaseSpareGlobalMemory();
  constexpr std::size_t kLarge = std::size_t{3} << 20;
  HGLOBAL first = GlobalAlloc(GHND, kLarge);
  ASSERT_NE(first, nullptr);
  auto* bytes = static_cast<BYTE*>(GlobalLock(first));
  std::memset(bytes, 0xAB, kLarge);
  GlobalUnlock(first);
  GlobalFree(first);

  // Too small to take the kept block without wasting most of it.
  HGLOBAL small = GlobalAlloc(GHND, kLarge / 3);
  EXPECT_NE(GlobalLock(small), bytes);
  GlobalUnlock(small);

  HGLOBAL second = GlobalAlloc(GHND, kLarge - 4096);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GlobalSize(second), kLarge - 4096);
  auto* reused = static_cast<BYTE*>(GlobalLock(second));
  EXPECT_EQ(reused, bytes);
  bool zero = true;
  for (std::size_t i = 0; i < kLarge - 4096; ++i)
    zero = zero && reused[i] == 0;
  EXPECT_TRUE(zero);
  GlobalUnlock(second);

  // A reused block resizes like any other, keeping its bytes.
  reused[0] = 5;
  ASSERT_EQ(GlobalReAlloc(second, 2 * kLarge, GHND), second);
  auto* grown = static_cast<BYTE*>(GlobalLock(second));
  EXPECT_EQ(grown[0], 5);
  EXPECT_EQ(grown[2 * kLarge - 1], 0);
  GlobalUnlock(second);

  GlobalFree(second);
  GlobalFree(small);
  ReleaseSpareGlobalMemory();
}

// A kept block too small for a request is not left beside the new one: the
// request takes the largest such block and grows it, zeroed as asked, and
// the block fitting best still goes first.
TEST(GlobalMemory, ALargerRequestGrowsAKeptBlockInsteadOfLeavingItKept)
{
  ReleaseSpareGlobalMemory();
  constexpr std::size_t kMegabyte = std::size_t{1} << 20;
  {
    // Both made before either is freed, so neither serves the other.
    std::vector<HGLOBAL> made;
    for (const std::size_t bytes : {2 * kMegabyte, 3 * kMegabyte}) {
      made.push_back(GlobalAlloc(GHND, bytes));
      ASSERT_NE(made.back(), nullptr);
      std::memset(GlobalLock(made.back()), 0xAB, bytes);
      GlobalUnlock(made.back());
    }
    EXPECT_EQ(SpareGlobalMemorySize(), 0u);
    for (HGLOBAL block : made)
      GlobalFree(block);
  }
  ASSERT_EQ(SpareGlobalMemorySize(), 5 * kMegabyte);

  struct Case {
    std::size_t bytes;
    std::size_t keptAfter;
  };
  const Case cases[] = {
      {8 * kMegabyte, 2 * kMegabyte}, // the 3-MB block grown
      {2 * kMegabyte, 0},             // the 2-MB block, as it is
      {4 * kMegabyte, 0},             // nothing kept: a new block
  };
  std::vector<HGLOBAL> taken;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    HGLOBAL block = GlobalAlloc(GHND, c.bytes);
    ASSERT_NE(block, nullptr);
    taken.push_back(block);
    EXPECT_EQ(GlobalSize(block), c.bytes);
    EXPECT_EQ(SpareGlobalMemorySize(), c.keptAfter);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    bool zero = true;
    for (std::size_t i = 0; i < c.bytes; ++i)
      zero = zero && bytes[i] == 0;
    EXPECT_TRUE(zero);
    GlobalUnlock(block);
  }
  for (HGLOBAL block : taken)
    GlobalFree(block);
  EXPECT_EQ(SpareGlobalMemorySize(), 14 * kMegabyte);
  ReleaseSpareGlobalMemory();
  EXPECT_EQ(SpareGlobalMemorySize(), 0u);
}

// A kept block that the requests keep finding too large is given back; one
// that a request of its size takes again in time stays.
TEST(GlobalMemory, AKeptBlockRequestsFindTooLargeIsGivenBack)
{
  ReleaseSpareGlobalMemory();
  constexpr std::size_t kMegabyte = std::size_t{1} << 20;
  constexpr int kPasses = 16;
  const auto keep = [](std::size_t bytes) { GlobalFree(GlobalAlloc(GMEM_MOVEABLE, bytes)); };
  // Requests too small for the 8-MB block, served by a 2-MB block they free
  // again each time, as the steps after a large picture do.
  const auto smallRequests = [&](int count) {
    for (int i = 0; i < count; ++i)
      keep(2 * kMegabyte);
  };

  keep(8 * kMegabyte);
  smallRequests(kPasses - 1);
  EXPECT_EQ(SpareGlobalMemorySize(), 10 * kMegabyte);
  smallRequests(1);
  EXPECT_EQ(SpareGlobalMemorySize(), 2 * kMegabyte) << "the 8-MB block was given back";

  // Taken again in time, it starts over.
  keep(8 * kMegabyte);
  smallRequests(kPasses - 1);
  keep(8 * kMegabyte);
  smallRequests(kPasses - 1);
  EXPECT_EQ(SpareGlobalMemorySize(), 10 * kMegabyte);

  ReleaseSpareGlobalMemory();
}

TEST(GlobalMemory, FailureSwitchFailsExactlyTheChosenAllocation)
{
  testing_hooks::FailAllocationAfter(1);
  HGLOBAL first = GlobalAlloc(GHND, 16);
  HGLOBAL second = GlobalAlloc(GHND, 16);
  void* third = TryAllocate(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  GlobalFree(first);
  FreeAllocation(third);

  testing_hooks::FailNextAllocation();
  EXPECT_EQ(TryAllocate(8), nullptr);
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  EXPECT_FALSE(testing_hooks::ResetAllocationFailure());
}

// When the kept block cannot be grown the request is served afresh, and the
// pool takes that block back at the size it really has.
TEST(GlobalMemory, AKeptBlockThatCannotGrowLeavesTheNewBlockItsOwnSize)
{
  ReleaseSpareGlobalMemory();
  constexpr std::size_t kMegabyte = std::size_t{1} << 20;
  GlobalFree(GlobalAlloc(GHND, 2 * kMegabyte));
  ASSERT_EQ(SpareGlobalMemorySize(), 2 * kMegabyte);

  testing_hooks::FailAllocationAfter(1); // the request itself, then the growth
  HGLOBAL block = GlobalAlloc(GHND, 6 * kMegabyte);
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 6 * kMegabyte);
  EXPECT_EQ(SpareGlobalMemorySize(), 0u);
  std::memset(GlobalLock(block), 0x5A, 6 * kMegabyte);
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(SpareGlobalMemorySize(), 6 * kMegabyte);
  ReleaseSpareGlobalMemory();
}

TEST(Resources, LoadStringTruncatesAndMisses)
{
  static const ResourceString table[] = {{7, "seven"}, {65535, "fallback %u"}};
  SetResourceStringTable(table, 2);
  char buf[4];
  EXPECT_EQ(LoadStringA(nullptr, 7, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "sev");
  char big[32];
  EXPECT_EQ(LoadStringA(nullptr, 8, big, sizeof big), 0);
  EXPECT_STREQ(big, "");
  SetResourceStringTable(nullptr, 0);
  EXPECT_EQ(LoadStringA(nullptr, 7, big, sizeof big), 0);
}
