/*
 * Checks how an image hands out pixel rows when they are seen in another pixel format, through one
 * channel, or as stored. Most tests follow one path: make an image, take a raw pointer to its
 * storage, set a view, lock a row, change the returned pixels, unlock, and compare the storage
 * bytes. The raw pointer bypasses the view, so a test can tell when a converted row is written
 * back and which bytes it touches. Later tests cover buffer reuse, forced allocation failures,
 * argument checks and the sequential row pass. The last group covers a cursor that computes pixel
 * addresses directly in storage and therefore refuses views that need conversion.
 */
#include "imaging/core/Image.h"

#include "platform/base/Allocation.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using imaging_test::Make;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// The casts give the constants the unsigned type of the `code` column and of the 0u literals, so
// the comparisons with GetCode() do not mix signed and unsigned.
constexpr auto k101 = static_cast<std::uint32_t>(kErrInvalidArgument);
constexpr auto k102 = static_cast<std::uint32_t>(kErrOutOfMemory);
constexpr auto k110 = static_cast<std::uint32_t>(kErrWrongState);

// The storage of row y, seen through a view-free share of the image.
std::uint8_t* StorageRow(const Image& image, int y)
{
  // The share does not take over the view of the image, so this works before and after a view is
  // set. The share ends with this function; the returned pointer stays usable because the image
  // itself still holds the storage.
  Image raw;
  EXPECT_EQ(raw.ShareFrom(image).GetCode(), 0u);
  std::uint8_t* row = nullptr;
  EXPECT_EQ(raw.GetRow(&row, y).GetCode(), 0u);
  return row;
}

// A count of -1 means the rest of the row from x. EXPECT is used since the ASSERT macros cannot
// return from a function that has a result. The caller must balance each call with UnlockRow, or
// change the view, before it looks for its writes in storage.
std::uint8_t* Lock(Image& image, int y, int x = 0, int count = -1)
{
  std::uint8_t* row = nullptr;
  EXPECT_EQ(image.LockRow(&row, y, x, count).GetCode(), 0u);
  return row;
}

// ---------------------------------------------------------------------------
// Sub-byte storage seen as bytes

TEST(ImageView, OneBitRowSeenAsBytesKeepsItsPaddingBits)
{
  // Eleven one-bit pixels take two bytes. The first pixel sits in the highest bit, so pixels 8 to
  // 10 are the top three bits of storage[1].
  Image image = Make(PF::Indexed1, 11, 1);
  std::uint8_t* storage = StorageRow(image, 0);
  storage[0] = 0b1011'0010;
  storage[1] = 0b111'10101; // 3 pixels, then 5 padding bits
  storage[2] = 0x5A;        // padding bytes of the row
  ASSERT_EQ(image.ViewAsFormat(PF::Indexed8, kViewReadWrite).GetCode(), 0u);

  std::uint8_t* row = Lock(image, 0);
  // Two whole bytes are converted: the 11 pixels and the 5 padding bits.
  EXPECT_EQ(Bytes(row, row + 16), (Bytes{1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1}));
  // Pixel 9 is the second highest bit of storage[1], so clearing it turns 111 into 101. Pixel 10
  // was already 1, and the five padding bits must come back as they were read.
  row[9] = 0;
  row[10] = 1;
  image.UnlockRow(0);
  EXPECT_EQ(storage[0], 0b1011'0010);
  EXPECT_EQ(storage[1], 0b101'10101);
  EXPECT_EQ(storage[2], 0x5A);
}

TEST(ImageView, FourBitRowLocksOverTheSameBytesShareOneBuffer)
{
  Image image = Make(PF::Indexed4, 8, 1);
  std::uint8_t* storage = StorageRow(image, 0);
  // Two pixels share a byte, high half first, so each pixel holds its own index: 0x23 is pixel 2
  // followed by pixel 3.
  const Bytes pixels = {0x01, 0x23, 0x45, 0x67};
  std::copy(pixels.begin(), pixels.end(), storage);
  ASSERT_EQ(image.ViewAsFormat(PF::Indexed8, kViewReadWrite).GetCode(), 0u);

  // x 3, count 2 covers storage bytes 1 and 2 (pixels 2 to 5).
  std::uint8_t* first = Lock(image, 0, 3, 2);
  EXPECT_EQ(Bytes(first, first + 2), (Bytes{3, 4}));
  // Pixels 2 to 4 also lie in storage bytes 1 and 2, the same span as the first lock, so the row
  // keeps one buffer. The pointers differ by one because the first lock starts at pixel 3 and this
  // one at pixel 2.
  std::uint8_t* second = Lock(image, 0, 2, 3);
  EXPECT_EQ(second, first - 1);
  EXPECT_EQ(second[0], 2);
  std::uint8_t* refused = nullptr;
  // Pixels 4 and 5 need storage byte 2 alone. That differs from the span already locked, so the
  // call is refused although the buffer contains both pixels.
  EXPECT_EQ(image.LockRow(&refused, 0, 4, 2).GetCode(), k101);

  // second[3] is pixel 5, the low half of storage byte 2, so 0x45 becomes 0x4E. It is past the
  // three pixels asked for but inside the two converted bytes.
  second[3] = 0xE;
  image.UnlockRow(0);
  EXPECT_EQ(storage[2], 0x45) << "written back only when the last lock goes";
  image.UnlockRow(0);
  EXPECT_EQ(Bytes(storage, storage + 4), (Bytes{0x01, 0x23, 0x4E, 0x67}));
  image.UnlockRow(0); // a row that is not locked: nothing happens
  EXPECT_EQ(storage[2], 0x4E);
}

TEST(ImageView, BitOffsetOfDirectSubByteRows)
{
  Image image = Make(PF::Indexed4, 8, 1);
  std::uint8_t* row = nullptr;
  int bitOffset = -1;
  ASSERT_EQ(image.LockRow(&row, 0, 5, 1, &bitOffset).GetCode(), 0u);
  // Without a view the lock points straight into storage. Pixel 5 is in byte 5 / 2 = 2.
  EXPECT_EQ(row, StorageRow(image, 0) + 2);
  // The offset counts pixels within the byte, not bits: 5 - 2 * 2 = 1, where a count of bits would
  // give 4.
  EXPECT_EQ(bitOffset, 1);
  image.UnlockRow(0);
}

// ---------------------------------------------------------------------------
// Format views

TEST(ImageView, PremultipliedViewsRoundTrip)
{
  Image straight = Make(PF::Bgra32, 1, 1);
  std::uint8_t* s = StorageRow(straight, 0);
  const Bytes pixel = {200, 100, 50, 128};
  std::copy(pixel.begin(), pixel.end(), s);
  ASSERT_EQ(straight.ViewAsFormat(PF::PremultipliedBgra32, kViewReadWrite).GetCode(), 0u);
  std::uint8_t* v = Lock(straight, 0);
  // Each colour is scaled by alpha / 255 and rounded: 200 * 128 / 255 is 100.4, giving 100; 100
  // gives 50 and 50 gives 25.
  EXPECT_EQ(Bytes(v, v + 4), (Bytes{100, 50, 25, 128}));
  // Nothing was changed through the view, yet a read-write unlock still converts the row back. The
  // round trip through the smaller premultiplied values costs blue one step, from 200 to 199.
  straight.UnlockRow(0);
  EXPECT_EQ(Bytes(s, s + 4), (Bytes{199, 100, 50, 128})) << "(255 x 100 + 64) / 128 = 199";

  Image premultiplied = Make(PF::PremultipliedBgra32, 1, 1);
  std::uint8_t* p = StorageRow(premultiplied, 0);
  const Bytes stored = {100, 50, 25, 128};
  std::copy(stored.begin(), stored.end(), p);
  ASSERT_EQ(premultiplied.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  v = Lock(premultiplied, 0);
  EXPECT_EQ(Bytes(v, v + 4), (Bytes{199, 100, 50, 128}));
  premultiplied.UnlockRow(0);
  // In this direction the trip is lossless, and rounding matters for it: 199 * 128 / 255 is 99.9,
  // which truncation would turn into 99 instead of the stored 100.
  EXPECT_EQ(Bytes(p, p + 4), stored);
}

TEST(ImageView, ColourWithoutAlphaOfBgra32)
{
  // Both routes show the same Bgr24 pixels and differ in what the write-back does to the alpha
  // byte, which the caller cannot see.
  for (bool channelView : {false, true}) {
    SCOPED_TRACE(channelView ? "channel -3" : "Bgr24 format view");
    Image image = Make(PF::Bgra32, 2, 1);
    std::uint8_t* s = StorageRow(image, 0);
    const Bytes pixels = {1, 2, 3, 10, 4, 5, 6, 20};
    std::copy(pixels.begin(), pixels.end(), s);
    ASSERT_EQ((channelView ? image.ViewChannel(kColorChannelsView, kViewReadWrite)
                           : image.ViewAsFormat(PF::Bgr24, kViewReadWrite))
                  .GetCode(),
              0u);
    EXPECT_EQ(image.GetViewFormat(), PF::Bgr24);
    std::uint8_t* v = Lock(image, 0);
    EXPECT_EQ(Bytes(v, v + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    v[4] = 50;
    image.UnlockRow(0);
    // The channel view stores the colour bytes and leaves alpha at 10 and 20. The format view
    // rebuilds whole pixels from Bgr24, which carries no alpha, so both become 255, including the
    // pixel that was not edited. v[4] is the G of pixel 1, storage byte 5.
    const Bytes expected = channelView ? Bytes{1, 2, 3, 10, 4, 50, 6, 20} : Bytes{1, 2, 3, 255, 4, 50, 6, 255};
    EXPECT_EQ(Bytes(s, s + 8), expected);
  }
}

TEST(ImageView, WriteOnlyViewWritesWhatTheCallerStores)
{
  Image image = Make(PF::Bgr24, 2, 1);
  std::uint8_t* s = StorageRow(image, 0);
  ASSERT_EQ(image.ViewAsFormat(PF::Bgra32, kViewWriteOnly).GetCode(), 0u);
  std::uint8_t* v = Lock(image, 0);
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  std::copy(pixels.begin(), pixels.end(), v);
  image.UnlockRow(0);
  // The alpha values 4 and 8 have no place in Bgr24 and are dropped; the colours close up to three
  // bytes per pixel.
  EXPECT_EQ(Bytes(s, s + 6), (Bytes{1, 2, 3, 5, 6, 7}));
}

TEST(ImageView, ViewChangesThatAreRefusedOrIgnored)
{
  // The last two fields give the state after the call. For a refused call they repeat the state
  // before it, so a row with k101 also checks that the old view survives.
  struct Case {
    const char* what;
    std::int32_t storage;
    int before; // -1 none, else a channel to view first
    int call;   // 0 ViewAsFormat, 1 ViewChannel, 2 SelectChannel
    std::int32_t argument;
    std::int32_t mode;
    std::uint32_t code;
    std::int32_t visible;
    std::int32_t channel;
  };
  // Modes are 0 read-only, 1 write-only and 2 read-write. In the last column -2 means no channel
  // view and -3 the colour channels together. What a selector does depends on the storage: 5 picks
  // the colour without alpha, which is -3 for Bgra32, the grey channel for GreyAlpha16 and no view
  // at all for Indexed8.
  const Case cases[] = {
      {"Bgra32 as Grey8", PF::Bgra32, -1, 0, PF::Grey8, 2, k101, PF::Bgra32, -2},
      {"Premultiplied as Grey8", PF::PremultipliedBgra32, -1, 0, PF::Grey8, 2, k101, PF::PremultipliedBgra32, -2},
      {"Bgr24 as Grey8", PF::Bgr24, -1, 0, PF::Grey8, 2, 0, PF::Grey8, -2},
      {"Indexed8 as Bgr24 read-write", PF::Indexed8, -1, 0, PF::Bgr24, 2, k101, PF::Indexed8, -2},
      {"Indexed8 as Bgr24 write-only", PF::Indexed8, -1, 0, PF::Bgr24, 1, k101, PF::Indexed8, -2},
      {"Indexed8 as Bgr24 read-only", PF::Indexed8, -1, 0, PF::Bgr24, 0, 0, PF::Bgr24, -2},
      {"Indexed8 as Grey8", PF::Indexed8, -1, 0, PF::Grey8, 0, k101, PF::Indexed8, -2},
      {"grey of Grey8 is no view", PF::Grey8, -1, 1, kChannelGrey, 2, 0, PF::Grey8, -2},
      {"G of Grey8", PF::Grey8, -1, 1, kChannelG, 2, k101, PF::Grey8, -2},
      {"channel of Premultiplied", PF::PremultipliedBgra32, -1, 1, kChannelAlpha, 2, k101, PF::PremultipliedBgra32, -2},
      {"channel of Indexed1", PF::Indexed1, -1, 1, kChannelIndex, 2, k101, PF::Indexed1, -2},
      {"selector 5 of Bgra32", PF::Bgra32, -1, 2, 5, 2, 0, PF::Bgr24, -3},
      {"selector 5 of Indexed8", PF::Indexed8, -1, 2, 5, 2, 0, PF::Indexed8, -2},
      {"selector 5 of GreyAlpha16", PF::GreyAlpha16, -1, 2, 5, 2, 0, PF::Grey8, kChannelGrey},
      {"selector 7 of IndexedAlpha16", PF::IndexedAlpha16, -1, 2, 7, 2, 0, PF::Indexed8, kChannelIndex},
      {"selector 8", PF::Bgra32, -1, 2, 8, 2, k101, PF::Bgra32, -2},
      {"selector -1", PF::Bgra32, -1, 2, -1, 2, k101, PF::Bgra32, -2},
      {"storage format during a channel view", PF::Bgra32, kChannelR, 0, -1, 2, 0, PF::Grey8, kChannelR},
      {"another format during a channel view", PF::Bgra32, kChannelR, 0, PF::Bgr24, 2, k101, PF::Grey8, kChannelR},
      {"channel -2 ends a channel view", PF::Bgra32, kChannelR, 1, -2, 2, 0, PF::Bgra32, -2},
      {"selector 6 ends a channel view", PF::Bgra32, kChannelR, 2, 6, 2, 0, PF::Bgra32, -2},
      {"another channel", PF::Bgra32, kChannelR, 1, kChannelAlpha, 2, 0, PF::Grey8, kChannelAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new image per case keeps a view left by one row of the table from influencing the next.
    Image image = Make(c.storage, 4, 2);
    if (c.before >= 0) {
      ASSERT_EQ(image.ViewChannel(c.before, kViewReadWrite).GetCode(), 0u);
    }
    ErrorResult result = c.call == 0   ? image.ViewAsFormat(c.argument, c.mode)
                         : c.call == 1 ? image.ViewChannel(c.argument, c.mode)
                                       : image.SelectChannel(c.argument, c.mode);
    EXPECT_EQ(result.GetCode(), c.code);
    EXPECT_EQ(image.GetViewFormat(), c.visible);
    EXPECT_EQ(image.GetViewChannel(), c.channel);
  }

  // During a format view, a channel view is refused and "no channel" is no change.
  Image image = Make(PF::Bgr24, 4, 2);
  ASSERT_EQ(image.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  EXPECT_EQ(image.ViewChannel(kChannelG, kViewReadWrite).GetCode(), k101);
  // The read-only mode passed here differs from the current one on purpose: the mode check below
  // would fail if the call were taken as a change.
  EXPECT_EQ(image.ViewChannel(kNoChannelView, kViewReadOnly).GetCode(), 0u);
  EXPECT_EQ(image.GetViewFormat(), PF::Bgra32);
  EXPECT_EQ(image.GetViewMode(), kViewReadWrite);
  // PF::None ends the format view, after which the storage format is visible again.
  EXPECT_EQ(image.ViewAsFormat(PF::None, kViewReadOnly).GetCode(), 0u);
  EXPECT_EQ(image.GetViewFormat(), PF::Bgr24);
}

TEST(ImageView, Bgr24SeenAsGrey8ReadsTheLuma)
{
  Image image = Make(PF::Bgr24, 1, 1);
  std::uint8_t* s = StorageRow(image, 0);
  s[0] = 30, s[1] = 20, s[2] = 10; // B, G, R
  ASSERT_EQ(image.ViewAsFormat(PF::Grey8, kViewReadOnly).GetCode(), 0u);
  // The weights add up to 256, so the shift by 8 restores the 0 to 255 range. Here 770 + 3020 +
  // 840 = 4630, and 4630 >> 8 is 18.
  EXPECT_EQ(Lock(image, 0)[0], (77 * 10 + 151 * 20 + 28 * 30) >> 8);
  image.UnlockRow(0);
}

// ---------------------------------------------------------------------------
// Channel views

TEST(ImageView, ChannelViewTouchesOnlyItsChannel)
{
  // byteOffset is the place of the channel inside a stored pixel and pixelBytes the distance to
  // the next one, so pixel x of the view is stored at x * pixelBytes + byteOffset.
  struct Case {
    std::int32_t storage;
    std::int32_t channel;
    std::int32_t visible;
    int byteOffset;
    int pixelBytes;
  };
  const Case cases[] = {
      {PF::GreyAlpha16, kChannelGrey, PF::Grey8, 0, 2},
      {PF::GreyAlpha16, kChannelAlpha, PF::Grey8, 1, 2},
      {PF::Bgr24, kChannelB, PF::Grey8, 0, 3},
      {PF::Bgr24, kChannelG, PF::Grey8, 1, 3},
      {PF::Bgr24, kChannelR, PF::Grey8, 2, 3},
      {PF::Bgra32, kChannelB, PF::Grey8, 0, 4},
      {PF::Bgra32, kChannelG, PF::Grey8, 1, 4},
      {PF::Bgra32, kChannelR, PF::Grey8, 2, 4},
      {PF::Bgra32, kChannelAlpha, PF::Grey8, 3, 4},
      {PF::IndexedAlpha16, kChannelAlpha, PF::Grey8, 1, 2},
      {PF::IndexedAlpha16, kChannelIndex, PF::Indexed8, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storage << " channel " << c.channel);
    constexpr int kWidth = 5;
    Image image = Make(c.storage, kWidth, 2);
    std::uint8_t* s = StorageRow(image, 1);
    // Row padding is left out of the count. The fill values 1 to n reach at most 20, so they
    // cannot be confused with the 200 to 204 written below.
    const std::size_t n = static_cast<std::size_t>(kWidth * c.pixelBytes);
    for (std::size_t i = 0; i < n; ++i)
      s[i] = static_cast<std::uint8_t>(i + 1);
    Bytes expected(s, s + n);

    ASSERT_EQ(image.ViewChannel(c.channel, kViewReadWrite).GetCode(), 0u);
    EXPECT_EQ(image.GetViewFormat(), c.visible);
    EXPECT_EQ(image.GetChannelByteOffset(), c.byteOffset);
    std::uint8_t* v = Lock(image, 1);
    for (int x = 0; x < kWidth; ++x) {
      EXPECT_EQ(v[x], s[x * c.pixelBytes + c.byteOffset]) << x;
      v[x] = static_cast<std::uint8_t>(200 + x);
      expected[static_cast<std::size_t>(x * c.pixelBytes + c.byteOffset)] = static_cast<std::uint8_t>(200 + x);
    }
    image.UnlockRow(1);
    // Comparing the whole row, not just the channel, shows that the neighbouring channels survive
    // the write-back.
    EXPECT_EQ(Bytes(s, s + n), expected);
  }
}

TEST(ImageView, ChangingTheViewWritesLockedRowsBackThroughTheOldOne)
{
  Image image = Make(PF::Bgra32, 2, 2);
  std::uint8_t* s = StorageRow(image, 1);
  ASSERT_EQ(image.ViewChannel(kChannelG, kViewReadWrite).GetCode(), 0u);
  std::uint8_t* v = Lock(image, 1);
  v[1] = 77;
  Lock(image, 1); // locked twice: still written back once, on the change
  // Changing the channel ends both outstanding locks, so they get no UnlockRow of their own. The
  // buffer has to be stored through the G view first; going through the new one would put 77 into
  // R.
  ASSERT_EQ(image.ViewChannel(kChannelR, kViewReadWrite).GetCode(), 0u);
  // Pixel 1 starts at byte 4, with G at offset 1 and R at offset 2.
  EXPECT_EQ(s[4 + 1], 77);
  EXPECT_EQ(s[4 + 2], 0);
  // The new view starts without locked rows.
  EXPECT_EQ(Lock(image, 1, 1, 1)[0], 0);
  image.UnlockRow(1);
}

// ---------------------------------------------------------------------------
// Locks and their buffers

TEST(ImageRows, LockingTwiceWritesBackOnTheLastUnlock)
{
  Image image = Make(PF::Bgr24, 3, 1);
  std::uint8_t* s = StorageRow(image, 0);
  ASSERT_EQ(image.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  std::uint8_t* v = Lock(image, 0);
  EXPECT_EQ(Lock(image, 0), v);
  // Byte 4 of the four-byte view is the B of pixel 1, which is byte 3 in the three-byte storage.
  v[4] = 9;
  image.UnlockRow(0);
  // One lock is still held, so the change is not in storage yet.
  EXPECT_EQ(s[3], 0);
  image.UnlockRow(0);
  EXPECT_EQ(s[3], 9);
}

TEST(ImageRows, TheLargerReleasedBufferIsKeptAsTheSpare)
{
  Image image = Make(PF::Bgr24, 200, 4);
  ASSERT_EQ(image.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  // Two rows are locked at once to get two buffers of different size. The 100-pixel one is
  // released first, so the larger one must replace it as the spare.
  Lock(image, 0, 0, 100);
  std::uint8_t* twoHundred = Lock(image, 1, 0, 200);
  image.UnlockRow(0);
  image.UnlockRow(1);
  // 150 pixels fit the 200-pixel spare: no allocation.
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(Lock(image, 2, 0, 150), twoHundred);
  // The reset disarms the hook and tells whether an allocation hit it. False here proves that the
  // lock was served from the spare.
  EXPECT_FALSE(testing_hooks::ResetAllocationFailure());
  // The spare is in use now; another row needs a buffer of its own.
  std::uint8_t* other = Lock(image, 3, 0, 10);
  EXPECT_NE(other, twoHundred);
  EXPECT_NE(other, nullptr);
  image.UnlockRow(2);
  image.UnlockRow(3);

  // A pass that locks one row at a time allocates once per view.
  Image pass = Make(PF::Bgr24, 64, 32);
  ASSERT_EQ(pass.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  // The first row allocates the buffer and its unlock leaves it as the spare. The failure is armed
  // after that, so an allocation for rows 1 to 31 would make the loop fail.
  Lock(pass, 0);
  pass.UnlockRow(0);
  testing_hooks::FailNextAllocation();
  for (int y = 1; y < 32; ++y) {
    ASSERT_NE(Lock(pass, y), nullptr);
    pass.UnlockRow(y);
  }
  EXPECT_FALSE(testing_hooks::ResetAllocationFailure());
}

TEST(ImageRows, AllocationFailuresAre102AndChangeNothing)
{
  Image image = Make(PF::Bgr24, 8, 2);
  ASSERT_EQ(image.ViewAsFormat(PF::Grey8, kViewReadWrite).GetCode(), 0u);

  // The row buffer array of a new view.
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(image.ViewAsFormat(PF::Bgra32, kViewReadOnly).GetCode(), k102);
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  // The old view must stay fully in force, mode included, when its replacement cannot be set up.
  EXPECT_EQ(image.GetViewFormat(), PF::Grey8);
  EXPECT_EQ(image.GetViewMode(), kViewReadWrite);
  Image channel = Make(PF::Bgra32, 8, 2);
  ASSERT_EQ(channel.ViewChannel(kChannelR, kViewReadWrite).GetCode(), 0u);
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(channel.ViewChannel(kChannelB, kViewReadOnly).GetCode(), k102);
  testing_hooks::ResetAllocationFailure();
  EXPECT_EQ(channel.GetViewChannel(), kChannelR);
  // The offset must still be that of R, 2. Were it already that of B, the surviving view would
  // address the wrong bytes.
  EXPECT_EQ(channel.GetChannelByteOffset(), 2);

  // A row buffer.
  std::uint8_t* row = nullptr;
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(image.LockRow(&row, 0, 0, -1).GetCode(), k102);
  testing_hooks::ResetAllocationFailure();
  // The failed lock left no trace: a lock over another span works.
  EXPECT_EQ(image.LockRow(&row, 0, 2, 3).GetCode(), 0u);
  // This unlock leaves a buffer of three pixels as the spare, which the NextRow step below relies
  // on.
  image.UnlockRow(0);

  // Through NextRow the failure is returned and the row stays next (the
  // 3-pixel spare is too small for a whole row).
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(image.NextRow(&row, 0, -1, false).GetCode(), k102);
  testing_hooks::ResetAllocationFailure();
  // The image has two rows, so two successes followed by k110 show that the failed call did not
  // use up row 0.
  EXPECT_EQ(image.NextRow(&row, 0, -1, false).GetCode(), 0u);
  EXPECT_EQ(image.NextRow(&row, 0, -1, false).GetCode(), 0u);
  EXPECT_EQ(image.NextRow(&row, 0, -1, false).GetCode(), k110);
}

TEST(ImageRows, LockRowChecksItsArguments)
{
  struct Case {
    int y, x, count;
    bool valid;
  };
  // The width is 10 and the height 3. An empty span at x 10 is accepted, as is one ending exactly
  // at 10 (4 + 6), while 5 + 6 = 11 is refused. Of the negative counts, -1 is the rest of the row
  // and -2 an error. In the last case x + count exceeds the int range, so a check that simply adds
  // them could not be relied on.
  const Case cases[] = {
      {0, 0, -1, true},   {2, 0, 10, true},  {2, 10, 0, true},  {1, 9, -1, true},          {1, 4, 6, true},
      {-1, 0, -1, false}, {3, 0, -1, false}, {0, -1, 1, false}, {0, 11, -1, false},        {0, 11, 0, false},
      {0, 5, 6, false},   {0, 0, 11, false}, {0, 0, -2, false}, {0, 1, 0x7FFFFFFF, false},
  };
  // The limits must be the same for direct rows and for converted ones; PF::None leaves the image
  // without a view.
  for (std::int32_t view : {PF::None, PF::Bgra32}) {
    Image image = Make(PF::Bgr24, 10, 3);
    ASSERT_EQ(image.ViewAsFormat(view, kViewReadWrite).GetCode(), 0u);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "view " << view << " y " << c.y << " x " << c.x << " count " << c.count);
      std::uint8_t* row = nullptr;
      EXPECT_EQ(image.LockRow(&row, c.y, c.x, c.count).GetCode(), c.valid ? 0u : k101);
      if (c.valid)
        image.UnlockRow(c.y);
    }
  }
  Image empty;
  std::uint8_t* row = nullptr;
  EXPECT_EQ(empty.LockRow(&row, 0, 0, -1).GetCode(), k101);
  EXPECT_EQ(empty.GetRow(&row, 0).GetCode(), k101);
}

TEST(ImageRows, GetRowAndPixelAddress)
{
  Image image = Make(PF::Bgr24, 5, 3); // 15 bytes padded to 16
  std::uint8_t* top = StorageRow(image, 0);
  std::uint8_t* row = nullptr;
  ASSERT_EQ(image.GetRow(&row, 2).GetCode(), 0u);
  // Rows are stored bottom-up, so a higher y lies at a lower address: row 2 is two strides of 16
  // bytes before row 0.
  EXPECT_EQ(row, top - 2 * 16);
  EXPECT_EQ(image.GetRow(&row, 3).GetCode(), k101);
  image.ReleaseRow(2);
  // The arguments are y, x and count: one stride down for row 1, then 3 pixels * 3 bytes = 9.
  EXPECT_EQ(image.PixelAddress(1, 3, 1), top - 16 + 9);

  // PixelAddress returns the pointer itself and has no result code to give back, so a bad row is
  // reported by an exception carrying the code.
  try {
    image.PixelAddress(5, 0, 1);
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), k101);
  }

  ASSERT_EQ(image.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  ASSERT_EQ(image.GetRow(&row, 1).GetCode(), 0u);
  row[0] = 33;
  // With a format view GetRow hands out a converted row, and ReleaseRow is what brings the 33 into
  // storage.
  image.ReleaseRow(1);
  EXPECT_EQ(top[-16], 33);
}

TEST(ImageRows, NextRowHandsOutEachRowOnceAndReleasesBehindItself)
{
  Image image = Make(PF::Bgr24, 2, 3);
  ASSERT_EQ(image.ViewAsFormat(PF::Bgra32, kViewWriteOnly).GetCode(), 0u);
  std::uint8_t* row = nullptr;
  for (int y = 0; y < 3; ++y) {
    ASSERT_EQ(image.NextRow(&row, 0, -1, true).GetCode(), 0u) << y;
    row[0] = static_cast<std::uint8_t>(10 + y);
  }
  // The refused call past the end does not release row 2, as the checks below show.
  EXPECT_EQ(image.NextRow(&row, 0, -1, true).GetCode(), k110);
  // Rows 0 and 1 went back as the pass moved on; row 2 is still out.
  EXPECT_EQ(StorageRow(image, 0)[0], 10);
  EXPECT_EQ(StorageRow(image, 1)[0], 11);
  EXPECT_EQ(StorageRow(image, 2)[0], 0);
  // Freeing the buffers writes back rows that are still out, which is how the last row of a pass
  // reaches storage.
  image.FreeRowBuffers();
  EXPECT_EQ(StorageRow(image, 2)[0], 12);

  Image copy = image; // the position travels with a copy
  EXPECT_EQ(copy.NextRow(&row, 0, -1, false).GetCode(), k110);
  Image empty;
  EXPECT_EQ(empty.NextRow(&row, 0, -1, false).GetCode(), k110);
}

// ---------------------------------------------------------------------------
// Row cursor

TEST(ImageRowCursor, StepsOverOneChannel)
{
  Image image = Make(PF::Bgra32, 4, 3);
  std::uint8_t* top = StorageRow(image, 0);
  ASSERT_EQ(image.ViewChannel(kChannelG, kViewReadOnly).GetCode(), 0u);
  ImageRowCursor cursor;
  ASSERT_EQ(cursor.Init(image).GetCode(), 0u);
  // The step is the pixel distance in bytes times 32768: 4 * 32768 = 131072. It follows the stored
  // pixel, not the one-byte channel.
  EXPECT_EQ(cursor.GetStep(), 131072);
  // The row addresses already include the channel offset, 1 for G.
  EXPECT_EQ(cursor.GetFirstRow(), top + 1);
  EXPECT_EQ(cursor.GetLastRow(), top + 1 - 2 * 16);
  // This counts the visible row, 4 pixels of one byte, not the 16 bytes stored.
  EXPECT_EQ(cursor.GetRowBytes(), 4);
  EXPECT_EQ(cursor.PixelAddressAt(2, 0), top + 9);
  cursor.SetPosition(1, 1);
  // The arguments are added to the position: x 1 + 2 = 3 gives 12 bytes, and y 1 + 1 = 2 gives two
  // strides down.
  EXPECT_EQ(cursor.PixelAddressAt(2, 1), top + 1 - 2 * 16 + 12);
  cursor.MoveRows(-1);
  // MoveRows changes y alone; x stays 1, hence the 4 bytes.
  EXPECT_EQ(cursor.PixelAddress(0), top + 1 + 4);

  Image grey = Make(PF::Grey8, 5, 2);
  // Using the same cursor again shows that Init resets the position; a leftover x of 1 would give
  // byte 4 instead of 3.
  ASSERT_EQ(cursor.Init(grey).GetCode(), 0u);
  EXPECT_EQ(cursor.GetStep(), 32768);
  EXPECT_EQ(cursor.PixelAddress(3), StorageRow(grey, 0) + 3);
}

TEST(ImageRowCursor, AddressesPastTheFirst32768PixelsDoNotWrap)
{
  constexpr int kWidth = 40000;
  Image image = Make(PF::Bgra32, kWidth, 1);
  ASSERT_EQ(image.ViewChannel(kChannelAlpha, kViewReadOnly).GetCode(), 0u);
  ImageRowCursor cursor;
  ASSERT_EQ(cursor.Init(image).GetCode(), 0u);
  // The step is 131072, so pixel 32768 already reaches 2^32 in the scaled position. The last
  // pixel, 39999, needs 64-bit arithmetic to arrive at byte 3 + 159996.
  EXPECT_EQ(cursor.PixelAddress(kWidth - 1), StorageRow(image, 0) + 3 + 4 * std::ptrdiff_t{kWidth - 1});
}

TEST(ImageRowCursor, RefusesFormatViewsAndShiftedPixels)
{
  ImageRowCursor cursor;
  Image viewed = Make(PF::Bgr24, 4, 1);
  ASSERT_EQ(viewed.ViewAsFormat(PF::Grey8, kViewReadOnly).GetCode(), 0u);
  // The grey values of this view exist nowhere in storage, so there is no address to give. A
  // channel view is accepted because its bytes do exist there.
  EXPECT_EQ(cursor.Init(viewed).GetCode(), k101);

  Image parent = Make(PF::Indexed4, 8, 1);
  Image shifted;
  // The shared rectangle starts at x 1, the second half of a byte, so its first pixel has no byte
  // address of its own.
  ASSERT_EQ(shifted.ShareRect(parent, 1, 0, 5, 1, false).GetCode(), 0u);
  EXPECT_EQ(cursor.Init(shifted).GetCode(), k101);

  Image empty;
  EXPECT_EQ(cursor.Init(empty).GetCode(), k101);
}

} // namespace
