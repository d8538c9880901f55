/*
 * Exercises the row engine that applies an operation line by line to images, and the operation
 * classes built on it. The first group runs fills, conversions and copies over whole images and
 * rectangles, and checks refusal, cancelling, progress and allocations. The second follows an
 * OperationContext, whose Prepare validates the images and may switch their views and whose
 * Restore must put those views back. The third calls Run on a small test operation that combines
 * both: Run calls Apply, which prepares a local context, applies a conversion and restores. Many
 * cases compare raw row bytes, so channel order and bit order matter.
 */
#include "imaging/pixel/ImageOperation.h"

#include "imaging/core/Image.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/Allocation.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using imaging_test::Make;
using imaging_test::Packed;
using imaging_test::ProgressProbe;
using imaging_test::Quad;
using imaging_test::Row;
using imaging_test::RowOf;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

class ImageOperationTest : public ::testing::Test {
protected:
  // Runs before every test and stops it if the library cannot be initialised, since conversions
  // would then have nothing to rely on.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// Writes raw bytes through the row pointers, so rowBytes must match the format, such as 30 for ten
// Bgr24 pixels. The tests call it before they set a view.
void FillStorage(Image& image, int rowBytes, std::uint8_t value)
{
  for (int y = 0; y < image.GetHeight(); ++y)
    std::memset(Row(image, y), value, static_cast<std::size_t>(rowBytes));
}

// RECT is a plain C structure without a comparison operator, so the edges are compared one by one.
bool SameRect(const RECT& a, const RECT& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---------------------------------------------------------------------------
// Row application

TEST_F(ImageOperationTest, FillsWholeImagesAndRectangles)
{
  Image image = Make(PF::Bgr24, 4, 3);
  // Packed takes red, green, blue, while Bgr24 stores blue first, so this red reads back as bytes
  // 0, 0, 255.
  FillOperation red(Packed(255, 0, 0));
  ASSERT_TRUE(ApplyRowOperationInPlace(red, image, nullptr, nullptr));
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(RowOf(image, y, 12), Bytes({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255})) << y;

  FillOperation blue(Packed(0, 0, 255));
  // Right and bottom are exclusive: the rectangle covers columns 1 and 2 of row 1 only, and the
  // rows around it must stay red.
  const RECT rect{1, 1, 3, 2};
  ASSERT_TRUE(ApplyRowOperationInPlace(blue, image, &rect, nullptr));
  EXPECT_EQ(RowOf(image, 0, 12), Bytes({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}));
  EXPECT_EQ(RowOf(image, 1, 12), Bytes({0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 255}));
  EXPECT_EQ(RowOf(image, 2, 12), Bytes({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}));

  // Packed pixels from a column inside a byte.
  Image bits = Make(PF::Indexed1, 16, 2, {Quad(0, 0, 0), Quad(255, 255, 255)});
  // The second argument is the palette index written to indexed images, here 1 for white.
  FillOperation white(Packed(255, 255, 255), 1);
  // Columns 3 and 4 of a one-bit row are bits 0x10 and 0x08, because the leftmost pixel is the
  // highest bit. Together they give 0x18, and the other six pixels of the byte must survive.
  const RECT odd{3, 1, 5, 2};
  ASSERT_TRUE(ApplyRowOperationInPlace(white, bits, &odd, nullptr));
  EXPECT_EQ(RowOf(bits, 0, 2), Bytes({0x00, 0x00}));
  EXPECT_EQ(RowOf(bits, 1, 2), Bytes({0x18, 0x00}));
}

TEST_F(ImageOperationTest, PackedRowsOfASharedRectangleStartMidByte)
{
  // The child starts at pixel 3 of the parent's first byte: its column 1 is
  // the parent's pixel 4, not the byte's pixel 1.
  Image parent = Make(PF::Indexed1, 16, 2, {Quad(0, 0, 0), Quad(255, 255, 255)});
  Image child;
  // The child is 10 pixels wide and shares the parent's storage, so a fill through it can be
  // checked on the parent's bytes.
  ASSERT_EQ(child.ShareRect(parent, 3, 0, 13, 2, false).GetCode(), 0u);
  FillOperation white(Packed(255, 255, 255), 1);
  // Child columns 1 and 2 are parent pixels 4 and 5, bits 0x08 and 0x04, giving 0x0C. Losing the
  // child's offset would set pixels 1 and 2 instead, giving 0x60.
  const RECT rect{1, 0, 3, 1};
  ASSERT_TRUE(ApplyRowOperationInPlace(white, child, &rect, nullptr));
  EXPECT_EQ(RowOf(parent, 0, 2), Bytes({0x0C, 0x00}));
  EXPECT_EQ(RowOf(parent, 1, 2), Bytes({0x00, 0x00}));

  // And a conversion reading from such a child finds the same pixels.
  Image grey = Make(PF::Grey8, 10, 1);
  const RECT from{0, 0, 10, 1};
  // The null rectangle stands for the whole destination, which is as large as the source part. The
  // two white pixels must appear at child columns 1 and 2.
  ASSERT_TRUE(CopyImageRect(grey, nullptr, child, &from));
  EXPECT_EQ(RowOf(grey, 0, 10), Bytes({0, 255, 255, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ImageOperationTest, ConvertsBgrIntoAnIndexedRegionAtAnOddColumn)
{
  // Each source colour has an exact palette entry, so the expected indices are certain: red 1,
  // green 2, blue 3, white 4. Index 0 marks pixels that were not written.
  const std::vector<RGBQUAD> palette = {Quad(0, 0, 0), Quad(255, 0, 0), Quad(0, 255, 0), Quad(0, 0, 255),
                                        Quad(255, 255, 255)};
  Image source = Make(PF::Bgr24, 4, 2);
  const Bytes red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0}, white{255, 255, 255};
  const std::vector<Bytes> pixels[2] = {{red, green, blue, white}, {white, blue, green, red}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      std::memcpy(Row(source, y) + std::ptrdiff_t{3} * x, pixels[y][static_cast<std::size_t>(x)].data(), 3);

  // Four columns by two rows, the size of the whole source, which is what the null source
  // rectangle below stands for.
  const RECT to{3, 1, 7, 3};
  const Bytes expected[3] = {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 3, 4}, {0, 0, 0, 4, 3, 2, 1}};

  Image viaOperation = Make(PF::Indexed8, 7, 3, palette);
  FormatConversion conversion;
  // The general row operation and CopyImageRect are given the same task and must produce the same
  // indices.
  ASSERT_TRUE(ApplyRowOperation(conversion, viaOperation, source, &to, nullptr, nullptr));
  Image viaCopy = Make(PF::Indexed8, 7, 3, palette);
  ASSERT_TRUE(CopyImageRect(viaCopy, &to, source, nullptr));
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(RowOf(viaOperation, y, 7), expected[y]) << y;
    EXPECT_EQ(RowOf(viaCopy, y, 7), expected[y]) << y;
  }

  // Equal formats copy bytes.
  Image copy = Make(PF::Bgr24, 3, 1);
  // Takes blue, green and red from the second row, skipping its first pixel. A source rectangle
  // that does not start at 0 has to shift the reading position only.
  const RECT sourcePart{1, 1, 4, 2};
  ASSERT_TRUE(CopyImageRect(copy, nullptr, source, &sourcePart));
  EXPECT_EQ(RowOf(copy, 0, 9), Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

// Each colour becomes value x alpha / 255, rounded: 200 x 128 / 255 is 100.4, so 100, and likewise
// 50 and 25. Alpha keeps its 128, and the columns on both sides of the rectangle stay
// unmultiplied.
TEST_F(ImageOperationTest, PremultipliesARectangleInPlace)
{
  Image image = Make(PF::Bgra32, 3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      std::memcpy(Row(image, y) + std::ptrdiff_t{4} * x, Bytes({200, 100, 50, 128}).data(), 4);
  PremultiplyOperation premultiply;
  const RECT rect{1, 0, 2, 2};
  ASSERT_TRUE(ApplyRowOperationInPlace(premultiply, image, &rect, nullptr));
  for (int y = 0; y < 2; ++y)
    EXPECT_EQ(RowOf(image, y, 12), Bytes({200, 100, 50, 128, 100, 50, 25, 128, 200, 100, 50, 128})) << y;
}

// Unsuitable rectangles are refused as a whole, not clipped. The progress probe must not be called
// and no destination byte may change, so the check has to come before the first row.
TEST_F(ImageOperationTest, RefusesUnequalRectanglesAndRectanglesOutsideTheirImages)
{
  struct Case {
    const char* name;
    RECT to;
    RECT from;
  };
  // The destination is 12 x 6 and the source 10 x 6. In the first case both rectangles fit and
  // only their heights differ. The turned ones have equal sizes of -10 x -5, so comparing sizes
  // alone would let them through.
  const Case cases[] = {
      {"10 x 5 from 10 x 6", {0, 0, 10, 5}, {0, 0, 10, 6}},
      {"destination past the right edge", {4, 0, 14, 5}, {0, 0, 10, 5}},
      {"destination past the bottom", {0, 4, 10, 9}, {0, 0, 10, 5}},
      {"source left of the image", {0, 0, 10, 5}, {-1, 0, 9, 5}},
      {"source past the bottom", {0, 0, 10, 5}, {0, 3, 10, 8}},
      {"turned rectangles", {10, 5, 0, 0}, {10, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image destination = Make(PF::Bgr24, 12, 6);
    Image source = Make(PF::Bgr24, 10, 6);
    // Source bytes of 9 would stand out in the zero-filled destination if even one row were
    // copied.
    FillStorage(source, 30, 9);
    ProgressContext root;
    ProgressProbe probe;
    probe.Attach(root);
    FormatConversion conversion;
    EXPECT_FALSE(ApplyRowOperation(conversion, destination, source, &c.to, &c.from, &root));
    EXPECT_FALSE(CopyImageRect(destination, &c.to, source, &c.from));
    EXPECT_EQ(probe.calls, 0);
    for (int y = 0; y < 6; ++y)
      EXPECT_EQ(RowOf(destination, y, 36), Bytes(36, 0)) << y;
  }

  Image image = Make(PF::Bgr24, 4, 4);
  FillOperation fill(Packed(1, 2, 3));
  // Columns 2 and 3 lie inside the image, but the right edge 6 exceeds its width of 4. Even the
  // part inside must stay unfilled.
  const RECT outside{2, 2, 6, 3};
  EXPECT_FALSE(ApplyRowOperationInPlace(fill, image, &outside, nullptr));
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(RowOf(image, y, 12), Bytes(12, 0)) << y;
}

TEST_F(ImageOperationTest, CancellingAtARowLeavesItAndTheRestUntouched)
{
  // A write-only view hands out blank rows and writes them back on release,
  // so a row locked at the cancel would come back cleared.
  const std::uint8_t kBefore = 7;
  // Covers a cancel at the first row, in the middle and at the last of the six rows.
  for (int cancelAt : {0, 2, 5}) {
    SCOPED_TRACE(cancelAt);
    Image image = Make(PF::Bgr24, 4, 6);
    FillStorage(image, 12, kBefore);
    // The fill now works on Bgra32 rows that are converted back into the Bgr24 storage when
    // released.
    ASSERT_EQ(image.ViewAsFormat(PF::Bgra32, kViewWriteOnly).GetCode(), 0u);

    ProgressContext root;
    ProgressProbe probe;
    probe.cancelAt = cancelAt;
    probe.Attach(root);
    FillOperation fill(Packed(10, 20, 30));
    EXPECT_FALSE(ApplyRowOperationInPlace(fill, image, nullptr, &root));
    // Progress is asked once before each row. With cancelAt 2 the first two calls pass and the
    // third cancels, so rows 0 and 1 are filled and three calls are counted.
    EXPECT_EQ(probe.calls, cancelAt + 1);

    // Leaves the view, so that the stored Bgr24 bytes can be read directly.
    ASSERT_EQ(image.ViewAsFormat(PF::None, kViewReadWrite).GetCode(), 0u);
    for (int y = 0; y < 6; ++y) {
      const Bytes done{30, 20, 10, 30, 20, 10, 30, 20, 10, 30, 20, 10};
      EXPECT_EQ(RowOf(image, y, 12), y < cancelAt ? done : Bytes(12, kBefore)) << y;
    }
  }
}

TEST_F(ImageOperationTest, RowsOfAPairWithoutARowFunctionStayAsTheyWere)
{
  // A fill reads no source and has no rows for one: the binding ends on the
  // no-op, and a write-only view must not hand its blank rows back.
  Image destination = Make(PF::Bgr24, 4, 3);
  FillStorage(destination, 12, 7);
  ASSERT_EQ(destination.ViewAsFormat(PF::Bgra32, kViewWriteOnly).GetCode(), 0u);
  Image source = Make(PF::Bgra32, 4, 3);
  FillOperation fill(Packed(1, 2, 3));
  // Having no row function is not an error: the call returns true, although it changes nothing.
  EXPECT_TRUE(ApplyRowOperation(fill, destination, source, nullptr, nullptr, nullptr));
  ASSERT_EQ(destination.ViewAsFormat(PF::None, kViewReadWrite).GetCode(), 0u);
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(RowOf(destination, y, 12), Bytes(12, 7)) << y;
}

TEST_F(ImageOperationTest, ReportsOncePerRowAndCompletesTheParentStep)
{
  Image destination = Make(PF::Grey8, 8, 10);
  Image source = Make(PF::Bgr24, 8, 10);
  ProgressContext root;
  root.SetStepCount(2);
  ProgressProbe probe;
  probe.Attach(root);
  FormatConversion conversion;
  // Both rectangles are five rows high but start at different rows, so the five expected calls
  // count processed rows and not image rows.
  const RECT to{0, 2, 8, 7};
  const RECT from{0, 5, 8, 10};
  ASSERT_TRUE(ApplyRowOperation(conversion, destination, source, &to, &from, &root));
  EXPECT_EQ(probe.calls, 5);
  // The whole run uses up one of the parent's two steps, however many rows it had.
  EXPECT_EQ(root.GetCurrentStep(), 1);
}

// The number of allocations is found by letting the run fail after 0, 1, 2 and more of them until
// it gets through. A buffer allocated per row would make the count for 40 rows larger than for
// one.
TEST_F(ImageOperationTest, RowsCostNoAllocationsOfTheirOwn)
{
  // Views on both sides, and a gather that has rows only for equal formats,
  // so the processor works through Bgra32 rows: a run of 40 rows must
  // allocate exactly what a run of one does.
  std::vector<int> identity(14);
  for (int i = 0; i < 14; ++i)
    identity[static_cast<std::size_t>(i)] = i;
  auto allocationsFor = [&identity](int rows) {
    for (int allowed = 0; allowed < 64; ++allowed) {
      // Images and views are made anew for each attempt, since a failed run may leave them half
      // used. They are created before the failure is armed, so their own allocations are not
      // counted.
      Image destination = Make(PF::Bgra32, 16, 40);
      Image source = Make(PF::Grey8, 16, 40);
      EXPECT_EQ(destination.ViewAsFormat(PF::PremultipliedBgra32, kViewReadWrite).GetCode(), 0u);
      EXPECT_EQ(source.ViewAsFormat(PF::Bgr24, kViewReadOnly).GetCode(), 0u);
      IndexGatherOperation gather(identity.data());
      // The 14 columns match the 14 entries of the index table. Only the number of rows differs
      // between the two measurements; the images keep the same size.
      const RECT rect{1, 0, 15, rows};
      testing_hooks::FailAllocationAfter(allowed);
      // The forced failure arrives as an exception and is expected here, so it is swallowed and
      // the next attempt allows one allocation more.
      try {
        ApplyRowOperation(gather, destination, source, &rect, &rect, nullptr);
      } catch (const CBException&) {
      }
      // False means the armed failure was never reached: the run needed no more than the allowed
      // number, and as the previous attempt still failed, that number is the exact count.
      if (!testing_hooks::ResetAllocationFailure())
        return allowed;
    }
    return -1;
  };
  const int one = allocationsFor(1);
  // Also rules out the -1 of a search that ran to its end, which would otherwise make the
  // comparison below pass with two equal failures.
  EXPECT_GT(one, 0);
  EXPECT_EQ(allocationsFor(40), one);
}

// The two helpers differ in what they do with a given rectangle. Clipping cuts it to the image and
// gives all zeros when nothing is left. The other passes it on uncut, even outside the image, and
// takes the image's bounds only for a null or empty one.
TEST_F(ImageOperationTest, ClipsAndDefaultsRectangles)
{
  Image image = Make(PF::Grey8, 10, 8);
  struct Case {
    const char* name;
    // Tells whether the rectangle is passed at all; without it the helpers get a null pointer.
    bool given;
    RECT rect;
    RECT clipped;
    RECT orBounds;
  };
  const Case cases[] = {
      {"null", false, {}, {0, 0, 10, 8}, {0, 0, 10, 8}},
      {"overlapping", true, {2, -3, 20, 5}, {2, 0, 10, 5}, {2, -3, 20, 5}},
      {"outside", true, {20, 20, 30, 30}, {0, 0, 0, 0}, {20, 20, 30, 30}},
      {"empty", true, {3, 3, 3, 6}, {0, 0, 0, 0}, {0, 0, 10, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Values that no case expects, so a helper that wrote nothing would be caught.
    RECT out{-9, -9, -9, -9};
    ClipRectToImage(&out, image, c.given ? &c.rect : nullptr);
    EXPECT_TRUE(SameRect(out, c.clipped));
    RectOrImageBounds(&out, image, c.given ? &c.rect : nullptr);
    EXPECT_TRUE(SameRect(out, c.orBounds));
  }
}

TEST_F(ImageOperationTest, RowSidesTakeTheImageAsItIsSeen)
{
  const std::vector<RGBQUAD> palette = {Quad(1, 2, 3), Quad(4, 5, 6), Quad(7, 8, 9)};
  Image indexed = Make(PF::Indexed8, 5, 4, palette);
  RowSide side;
  // Its address merely serves as a recognisable row pointer. Together with 77 and 66 it shows that
  // Init leaves the row and the size to its caller.
  std::uint8_t byte = 0;
  side.row = &byte;
  side.width = 77;
  side.height = 66;
  side.Init(indexed, 3, 2);
  EXPECT_EQ(side.format, PF::Indexed8);
  EXPECT_EQ(side.paletteCount, 3);
  ASSERT_NE(side.palette, nullptr);
  EXPECT_EQ(side.palette[2].rgbRed, 7);
  EXPECT_EQ(side.x, 3);
  EXPECT_EQ(side.y, 2);
  EXPECT_EQ(side.row, &byte);
  EXPECT_EQ(side.width, 77);
  EXPECT_EQ(side.height, 66);

  Image colour = Make(PF::Bgr24, 5, 4);
  // From here on the stored format and the seen one differ, and the record has to report Grey8,
  // the seen one.
  ASSERT_EQ(colour.ViewAsFormat(PF::Grey8, kViewReadOnly).GetCode(), 0u);
  RowRecord record;
  record.InitSource(colour, 1, 0);
  EXPECT_EQ(record.source.format, PF::Grey8);
  // A grey view has no palette of its own, so the shared ramp is given; the comparison is of
  // pointers, not of entries.
  EXPECT_EQ(record.source.palette, GreyRampPalette);
  // Setting up the source side must not touch the destination side.
  EXPECT_EQ(record.destination.format, PF::None);
}

// ---------------------------------------------------------------------------
// Operation context

TEST_F(ImageOperationTest, PrepareChecksItsImages)
{
  // Each row describes the images handed over and the code Prepare must return: 101 for an
  // unusable destination or source count, 106 for a missing or empty source, 0 for success.
  struct Case {
    const char* name;
    bool destination;
    bool destinationPixels;
    int source; // 0 none, 1 without pixels, 2 with pixels
    bool second;
    int count;
    int expected;
  };
  // The order of the checks shows where two things are wrong: an empty destination with an empty
  // source gives 101, so the destination comes first. A count of 0 or below needs no source at
  // all.
  const Case cases[] = {
      {"no destination", false, false, 2, true, 1, 101},
      {"empty destination, no source", true, false, 0, false, 1, 101},
      {"empty destination, empty source", true, false, 1, false, 1, 101},
      {"three sources", true, true, 2, true, 3, 101},
      {"missing source", true, true, 0, true, 1, 106},
      {"source without pixels", true, true, 1, true, 1, 106},
      {"missing second source", true, true, 2, false, 2, 106},
      {"count 0 without sources", true, true, 0, false, 0, 0},
      {"count -1 without sources", true, true, 0, false, -1, 0},
      {"one source", true, true, 2, false, 1, 0},
      {"two sources", true, true, 2, true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image destination = c.destinationPixels ? Make(PF::Bgr24, 3, 3) : Image();
    Image emptySource;
    Image source = Make(PF::Bgr24, 3, 3);
    Image second = Make(PF::Grey8, 3, 3);
    OperationContext from;
    from.destination = c.destination ? &destination : nullptr;
    from.source = c.source == 0 ? nullptr : c.source == 1 ? &emptySource : &source;
    from.secondSource = c.second ? &second : nullptr;
    OperationContext context;
    EXPECT_EQ(context.Prepare(from, c.count, PF::None, PF::None, PF::None, false), c.expected);
    // Restore hands back the code it is given, also after a failed Prepare, which lets callers end
    // with a single return statement.
    EXPECT_EQ(context.Restore(c.expected), c.expected);
  }
}

// The sources start as Bgr24 and Grey8. When unified they must share one view: the preferred
// format for Bgr24 and Grey8, but Bgr24 when Bgra32 is preferred, which neither source has.
// Without unifying, the preference is ignored.
TEST_F(ImageOperationTest, PrepareUnifiesTwoSourcesAndRestorePutsThemBack)
{
  struct Case {
    bool unify;
    std::int32_t preferred;
    std::int32_t sourceView;
    std::int32_t secondView;
  };
  const Case cases[] = {
      {true, PF::Bgr24, PF::Bgr24, PF::Bgr24},
      {true, PF::Bgra32, PF::Bgr24, PF::Bgr24},
      {true, PF::Grey8, PF::Grey8, PF::Grey8},
      {false, PF::Bgr24, PF::Bgr24, PF::Grey8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unify << " " << c.preferred);
    Image destination = Make(PF::Bgr24, 3, 3);
    Image source = Make(PF::Bgr24, 3, 3);
    Image second = Make(PF::Grey8, 3, 3);
    OperationContext from;
    from.destination = &destination;
    from.source = &source;
    from.secondSource = &second;
    OperationContext context;
    ASSERT_EQ(context.Prepare(from, 2, PF::None, PF::None, c.preferred, c.unify), 0);
    EXPECT_EQ(source.GetViewFormat(), c.sourceView);
    EXPECT_EQ(second.GetViewFormat(), c.secondView);
    // A failure code is passed on purpose: the views and their modes have to come back after a
    // failed operation too.
    EXPECT_EQ(context.Restore(100), 100);
    EXPECT_EQ(source.GetViewFormat(), PF::Bgr24);
    EXPECT_EQ(second.GetViewFormat(), PF::Grey8);
    EXPECT_EQ(source.GetViewMode(), kViewReadWrite);
    EXPECT_EQ(second.GetViewMode(), kViewReadWrite);
  }
}

// The source is already viewed as Grey8 by its user. If Prepare kept the saved format copied from
// the other context, Restore would switch the source to Bgr24 and make it writable, undoing a view
// it never set.
TEST_F(ImageOperationTest, RestoreAfterNothingWasViewedChangesNothing)
{
  Image destination = Make(PF::Bgr24, 3, 3);
  Image source = Make(PF::Bgr24, 3, 3);
  ASSERT_EQ(source.ViewAsFormat(PF::Grey8, kViewReadOnly).GetCode(), 0u);
  for (int count : {0, 1}) {
    SCOPED_TRACE(count);
    // A context copied from one that had saved views of its own.
    OperationContext from;
    from.destination = &destination;
    from.source = &source;
    from.savedSourceFormat = PF::Bgr24;
    from.savedSourceViewMode = kViewReadWrite;
    OperationContext context;
    ASSERT_EQ(context.Prepare(from, count, PF::None, PF::None, PF::None, false), 0);
    context.Restore(0);
    EXPECT_EQ(source.GetViewFormat(), PF::Grey8);
    EXPECT_EQ(source.GetViewMode(), kViewReadOnly);
  }
}

// ---------------------------------------------------------------------------
// Image operations

// Copies its source into its destination through a view of the source in
// `format`, reporting per row through its progress context.
class CopyThroughOperation : public ImageOperation {
public:
  // With the default format the source is read as it is. The identifier is borrowed from the
  // resize operation, as the base class needs one.
  explicit CopyThroughOperation(std::int32_t format = PF::None) : ImageOperation(kResizeOperationId), format_(format) {}
  int RequiredImages() const override { return 1; }
  // Every path after Prepare returns through Restore, so the source gets its own view back on
  // success, on failure and on cancelling.
  int Apply(const OperationContext& context) override
  {
    // Recorded before anything can fail, so a test can look at the rectangles whatever the result
    // is.
    seenRect = context.firstRect;
    seenRegion = context.region;
    // The context received is constant and belongs to the caller; view changes are tracked in this
    // local one.
    OperationContext local;
    const int code = local.Prepare(context, RequiredImages(), format_, PF::None, PF::None, false);
    if (code != 0)
      return local.Restore(code);
    seenSourceView = local.source->GetViewFormat();
    FormatConversion conversion;
    // A false result is reported as cancelled. Both rectangles are null, so source and destination
    // have to be equal in size.
    const bool done = ApplyRowOperation(conversion, *local.destination, *local.source, nullptr, nullptr, GetProgress());
    return local.Restore(done ? 0 : static_cast<int>(kErrCancelled));
  }
  void UseCost(double cost) { SetCostPerPixel(cost); }

  // Starting at -1 tells "Apply never ran" apart from the all-zero rectangles that some runs are
  // expected to pass.
  RECT seenRect{-1, -1, -1, -1};
  RECT seenRegion{-1, -1, -1, -1};
  std::int32_t seenSourceView = PF::None;

private:
  std::int32_t format_;
};

// An empty destination takes size, format and palette from the source. Apply then sees all-zero
// rectangles, whereas an existing destination gives its full bounds.
TEST_F(ImageOperationTest, RunCreatesAnEmptyDestinationLikeTheSource)
{
  const std::vector<RGBQUAD> palette = {Quad(10, 20, 30), Quad(40, 50, 60)};
  Image source = Make(PF::Indexed8, 4, 3, palette);
  for (int y = 0; y < 3; ++y)
    std::memcpy(Row(source, y), Bytes({1, 0, 1, static_cast<std::uint8_t>(y % 2)}).data(), 4);
  Image destination;
  CopyThroughOperation operation;
  // The result is kept in a variable and its code is read, because an unread failure would be
  // thrown when the object is destroyed.
  ErrorResult result = operation.Run(destination, source);
  ASSERT_EQ(result.GetCode(), 0u);
  EXPECT_TRUE(SameRect(operation.seenRect, RECT{0, 0, 0, 0}));
  EXPECT_TRUE(SameRect(operation.seenRegion, RECT{0, 0, 0, 0}));
  EXPECT_EQ(destination.GetWidth(), 4);
  EXPECT_EQ(destination.GetHeight(), 3);
  EXPECT_EQ(destination.GetStorageFormat(), PF::Indexed8);
  EXPECT_EQ(destination.GetViewFormat(), PF::Indexed8);
  ASSERT_EQ(destination.GetPaletteCount(), 2);
  EXPECT_EQ(destination.GetPalette()[1].rgbGreen, 50);
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(RowOf(destination, y, 4), RowOf(source, y, 4)) << y;

  // An existing destination keeps its size and sets the rectangles.
  Image grey = Make(PF::Grey8, 4, 3);
  ASSERT_EQ(operation.Run(grey, source).GetCode(), 0u);
  EXPECT_TRUE(SameRect(operation.seenRect, RECT{0, 0, 4, 3}));
  EXPECT_EQ(grey.GetStorageFormat(), PF::Grey8);
}

TEST_F(ImageOperationTest, RunReportsMissingSourcesAndCancellation)
{
  Image destination = Make(PF::Grey8, 4, 3);
  Image empty;
  CopyThroughOperation operation;
  // The destination is usable here, so the 106 comes from the source without pixels, found by
  // Prepare inside Apply.
  EXPECT_EQ(operation.Run(destination, empty).GetCode(), 106u);

  // Cancelled half-way through a view of the source: 100, the view put back.
  Image source = Make(PF::Bgr24, 4, 3);
  // Equal values in all three channels make the grey value 200 too, which gives a plain number to
  // expect in the converted row.
  FillStorage(source, 12, 200);
  CopyThroughOperation throughGrey(PF::Grey8);
  ProgressContext root;
  ProgressProbe probe;
  // The second progress call cancels, so row 0 is converted and row 1 keeps its zeros.
  probe.cancelAt = 1;
  probe.Attach(root);
  throughGrey.SetProgress(&root);
  EXPECT_EQ(throughGrey.GetProgress(), &root);
  EXPECT_EQ(throughGrey.Run(destination, source).GetCode(), 100u);
  EXPECT_EQ(throughGrey.seenSourceView, PF::Grey8);
  EXPECT_EQ(source.GetViewFormat(), PF::Bgr24);
  EXPECT_EQ(source.GetViewMode(), kViewReadWrite);
  EXPECT_EQ(RowOf(destination, 0, 4), Bytes(4, 200));
  EXPECT_EQ(RowOf(destination, 1, 4), Bytes(4, 0));

  // A failure nobody looks at is thrown when its result goes.
  EXPECT_THROW(operation.Run(destination, empty), CBException);
}

TEST_F(ImageOperationTest, BaseEstimatesAndBounds)
{
  // 6e7 cycles at 600 MHz, which is 6e8 cycles per second, take 0.1 seconds.
  EXPECT_DOUBLE_EQ(CyclesToSeconds(1000.0 * 60.0 * 1000.0, 600.0), 0.1);
  // No measurable clock: an estimate at the nominal clock, never infinity.
  EXPECT_DOUBLE_EQ(CyclesToSeconds(6e7, 0.0), 6e7 / (kNominalCpuMhz * 1e6));

  CopyThroughOperation operation;
  CopyThroughOperation dearer;
  // Twice the default cost of 60, so its estimate must be exactly double, whatever clock the
  // machine reports.
  dearer.UseCost(120.0);
  EXPECT_EQ(operation.GetCostPerPixel(), 60.0);
  EXPECT_EQ(operation.GetId(), kResizeOperationId);
  const double base = operation.EstimateSeconds(1000, 1000, nullptr);
  EXPECT_TRUE(std::isfinite(base));
  EXPECT_GT(base, 0.0);
  EXPECT_DOUBLE_EQ(dearer.EstimateSeconds(1000, 1000, nullptr), 2 * base);
  // 10^10 pixels overflow 32-bit products.
  EXPECT_DOUBLE_EQ(operation.EstimateSeconds(100000, 100000, nullptr), 10000 * base);

  DRect unit{};
  operation.GetUnitRect(&unit);
  EXPECT_EQ(unit.left, 0.0);
  EXPECT_EQ(unit.top, 0.0);
  EXPECT_EQ(unit.right, 1.0);
  EXPECT_EQ(unit.bottom, 1.0);
  const DRect in{-1.5, 2.0, 30.25, 40.0};
  // The base class ignores the scale and returns the rectangle unchanged; applying it would turn
  // -1.5 into -3 and 40 into 120.
  const double scale[2] = {2.0, 3.0};
  DRect out{};
  EXPECT_TRUE(operation.MapBounds(&out, &in, scale));
  EXPECT_EQ(out.left, in.left);
  EXPECT_EQ(out.bottom, in.bottom);
}

} // namespace
