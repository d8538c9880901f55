// The drawing context's state: raster and pen setters, the save stack, the
// draw window, viewport and scale with their matrices, blends, the context
// mask and the region exports, seen through what an image context paints.
#include "imaging/draw/DrawContext.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathSource.h"
#include "imaging/pixel/LayerBlend.h"
#include "imaging/pixel/LibraryTables.h"

#include "../ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using imaging_test::ByteAt;
using imaging_test::MakeImage;
using imaging_test::PixelBytes;
using imaging_test::Uniform;
using PainterPtr = std::unique_ptr<SpanPainter, SpanPainterReleaser>;
using SourcePtr = std::unique_ptr<PathSource, PathSourceReleaser>;
using PathPtr = std::unique_ptr<Path, PathReleaser>;

// A path and an iterator over it, alive together.
struct Shape {
  // The iterator walks the same path object that the first member owns. Members are destroyed in
  // reverse order, so the iterator goes before the path it reads; swapping the two declarations
  // would turn that round.
  explicit Shape(Path* made) : path(made), source(NewPathIterator(made)) {}
  PathPtr path;
  SourcePtr source;
};

Shape Rect(double left, double top, double right, double bottom)
{
  return Shape(NewRectanglePath(left, top, right, bottom));
}

// Which pixels of a Bgr24 picture differ from the background, as rows of
// '#' and '.'.
std::vector<std::string> Painted(Image& image, std::uint8_t background)
{
  std::vector<std::string> rows;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::string row;
    // Only bytes 0 and 2, blue and red, are looked at. A pixel that changes in green alone still
    // shows as '.', so pick test colours that move blue or red.
    for (int x = 0; x < image.GetWidth(); ++x)
      row += ByteAt(image, x, y, 0) != background || ByteAt(image, x, y, 2) != background ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The colour is packed with red in the low byte, then green, blue and alpha: 0xFF0000FF lands in
// byte 2 of a Bgr24 pixel, 0xFFFF0000 in byte 0.
PainterPtr Solid(std::uint32_t color)
{
  return PainterPtr(NewSolidPainter(color));
}

// Each setter hands back the value it replaces, so most calls here check the default or the result
// of the call before them. Reordering calls to the same setter changes what they must return.
TEST(DrawContextTest, SettersReturnThePreviousValue)
{
  ImageDrawContext context(PixelFormat::Bgr24);
  struct Case {
    std::int32_t set;
    std::int32_t stored;
  };
  std::int32_t previous = 3; // the default
  // Oversampling is held within 1 to 8: 0 and -5 are stored as 1, and 12 as 8. The next call
  // returns the stored value, not the requested one, so the call after 12 answers 8.
  for (const Case& c : {Case{0, 1}, Case{12, 8}, Case{-5, 1}, Case{5, 5}, Case{8, 8}}) {
    EXPECT_EQ(context.SetOversampling(c.set), previous) << c.set;
    EXPECT_EQ(context.GetOversampling(), c.stored) << c.set;
    previous = c.stored;
  }
  EXPECT_EQ(context.SetFilterType(4), 0);
  EXPECT_EQ(context.SetFilterType(1), 4);
  EXPECT_DOUBLE_EQ(context.SetTolerance(0.2), 0.05);
  EXPECT_EQ(context.SetFillRule(1), 0);
  EXPECT_EQ(context.GetFillRule(), 1);
  EXPECT_DOUBLE_EQ(context.SetMiterLimit(2.5), 8.0);
  EXPECT_EQ(context.SetLineJoin(1), 0);
  EXPECT_DOUBLE_EQ(context.SetPenWidth(3, true), 1.0);
  context.SetRasterLimits(false, 500);
  // Both outputs start at values other than the expected ones, so a getter that wrote nothing
  // would be noticed.
  bool bitmaps = true;
  std::int32_t limit = 0;
  context.GetRasterLimits(&bitmaps, &limit);
  EXPECT_FALSE(bitmaps);
  EXPECT_EQ(limit, 500);
}

TEST(DrawContextTest, CapEntriesByIndex)
{
  ImageDrawContext context(PixelFormat::Bgr24);
  // Index -2 writes all four caps at once. It answers -1 for the kind and {0, 0} for the scales,
  // just as a bad index does, so the return value alone can't tell success from refusal.
  EXPECT_EQ(context.SetCapKind(5, -2), -1);
  for (const CapEntry& cap : context.GetPen().caps)
    EXPECT_EQ(cap.kind, 5);
  EXPECT_EQ(context.SetCapKind(7, 2), 5);
  EXPECT_EQ(context.GetPen().caps[2].kind, 7);
  EXPECT_EQ(context.GetPen().caps[1].kind, 5);
  // Valid single indexes run from 0 to 3. Here -1 and 4 sit right at the two ends of that range,
  // and a refused call must leave the stored caps as they were.
  for (const int index : {-1, 4, 99}) {
    EXPECT_EQ(context.SetCapKind(9, index), -1) << index;
    EXPECT_EQ(context.SetCapScales(9, 9, index), (std::pair<double, double>{0, 0})) << index;
  }
  EXPECT_EQ(context.GetPen().caps[0].kind, 5);
  EXPECT_EQ(context.SetCapScales(2, 3, -2), (std::pair<double, double>{0, 0}));
  // Entry 3 still holds the 2 and 3 given to all caps by the call before, and these come back as
  // the old pair. Entry 0 must keep its own copy, which the last line checks.
  EXPECT_EQ(context.SetCapScales(4, 5, 3), (std::pair<double, double>{2, 3}));
  EXPECT_DOUBLE_EQ(context.GetPen().caps[3].scaleY, 5);
  EXPECT_DOUBLE_EQ(context.GetPen().caps[0].scaleX, 2);
}

// The test fills the state, saves it, changes everything, then restores. The viewport and the
// filter type are the exceptions: they keep the values set after the save. The final fill proves
// that the restored values drive painting and are not only reported by the getters.
TEST(DrawContextTest, RestoreBringsBackTheSavedStateButNotTheViewport)
{
  // The target is declared before the context that draws into it, so it is destroyed after the
  // context. The tests with an attached image keep this order.
  Image target = Uniform(PixelFormat::Bgr24, 20, 10, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  EXPECT_FALSE(context.Restore());
  EXPECT_FALSE(context.RestoreAll());
  ASSERT_EQ(context.AttachImage(target), 0);
  const RECT clip{2, 2, 8, 8};
  context.SetClipRect(&clip);
  PainterPtr red = Solid(0xFF0000FF);
  context.SetFillBrush(red.get());
  context.SetFillOpacity(200);
  const double dashes[] = {3, 1};
  context.SetDashes(dashes, 2, 0.5);
  context.SetOversampling(5);
  ASSERT_TRUE(context.Save());

  // From here each saved property gets a different value, so that a property left out of the
  // restore shows up as a mismatch. The red painter stays in scope, which lets the test compare
  // pointers later.
  PainterPtr green = Solid(0xFF00FF00);
  context.SetFillBrush(green.get());
  context.SetFillOpacity(10);
  context.SetClipRect(nullptr);
  context.SetDashes(nullptr, 0, 0);
  context.SetOversampling(2);
  context.SetFilterType(5);
  Matrix3 shift;
  MatrixSetIdentity(&shift);
  MatrixTranslate(&shift, 3, 0);
  context.SetWorldMatrix(&shift);
  ASSERT_EQ(context.SetViewport(0, 0, 20, 10, 1.0), 0); // also resets the world matrix

  ASSERT_TRUE(context.Restore());
  EXPECT_EQ(context.GetFillBrush(), red.get());
  EXPECT_EQ(context.GetFillOpacity(), 200);
  // The painter carries the opacity too. The 10 was set while green was the brush, and after the
  // restore red must answer 200.
  EXPECT_EQ(red->GetOpacity(), 200);
  EXPECT_EQ(context.GetClipRect().left, 2);
  EXPECT_EQ(context.GetClipRect().right, 8);
  ASSERT_EQ(context.GetPen().GetDashCount(), 2);
  EXPECT_DOUBLE_EQ(context.GetPen().GetDashes()[1], 1);
  EXPECT_EQ(context.GetOversampling(), 5);
  EXPECT_EQ(context.GetFilterType(), 5); // not part of the saved state
  EXPECT_EQ(context.GetRect(true).right, 20);
  // One save allows one restore; the stack is empty again and says so by returning false.
  EXPECT_FALSE(context.Restore());

  // The restored brush, opacity and clip are the ones that paint.
  EXPECT_TRUE(context.FillRect(nullptr));
  // Full red at opacity 200 over black gives 255 * 200 / 255 = 200. Green stays 0, which rules out
  // the brush set after the save, and x = 1 lies left of the clip's edge at 2.
  EXPECT_EQ(ByteAt(target, 5, 5, 2), 200);
  EXPECT_EQ(ByteAt(target, 5, 5, 1), 0);
  EXPECT_EQ(ByteAt(target, 1, 5, 2), 0);
}

TEST(DrawContextTest, SaveStackHeldBrushesOutliveTheirOwners)
{
  // The saved node keeps its own reference: the caller's painter may go.
  Image target = Uniform(PixelFormat::Bgr24, 4, 4, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  {
    // The inner scope releases the caller's reference while the painter is still the context's
    // fill brush.
    PainterPtr blue = Solid(0xFFFF0000);
    context.SetFillBrush(blue.get());
  }
  // Three saves and a single RestoreAll: the Restore that follows must fail, since RestoreAll
  // empties the whole stack and not just its top.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(context.Save());
  // This drops the context's current use of the brush, so that only the saved states can bring it
  // back.
  context.SetFillBrush(nullptr);
  EXPECT_TRUE(context.RestoreAll());
  EXPECT_FALSE(context.Restore());
  EXPECT_TRUE(context.FillRect(nullptr));
  EXPECT_EQ(ByteAt(target, 2, 2, 0), 255);
}

TEST(DrawContextTest, DrawWindowPaintsOnlyTheCountedCallsInside)
{
  Image target = Uniform(PixelFormat::Bgr24, 6, 3, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  DrawWindowRecord window;
  // The flags say which fields the call takes from the record. The same function fills the record
  // instead when given the Get flags, as further down, so the record must stay writable.
  window.flags = kDrawWindowSetEnable | kDrawWindowSetRange | kDrawWindowSetCounter;
  window.enable = true;
  window.counter = 1;
  window.first = 2;
  window.last = 2;
  EXPECT_TRUE(context.SetDrawWindow(window));
  // Each FillRect is tested against the window with the current counter, which then goes up by
  // one. The three calls see 1, 2 and 3, only the second falls in the window 2 to 2, and the
  // counter ends at 4. Calls outside the window still return true.
  for (int i = 0; i < 3; ++i) {
    const RECT column{2 * i, 0, 2 * i + 2, 3};
    EXPECT_TRUE(context.FillRect(&column));
  }
  EXPECT_EQ(Painted(target, 0), (std::vector<std::string>{"..##..", "..##..", "..##.."}));
  DrawWindowRecord read;
  read.flags = kDrawWindowGetCounter | kDrawWindowGetEnable | kDrawWindowGetRange;
  context.SetDrawWindow(read);
  EXPECT_EQ(read.counter, 4);
  EXPECT_TRUE(read.enable);
  EXPECT_EQ(read.first, 2);
  EXPECT_EQ(read.last, 2);

  // A fill counts twice (the path and its painting): with the counter at 1
  // and the window at 2, the inner count lands inside.
  window.flags = kDrawWindowSetCounter;
  window.counter = 1;
  context.SetDrawWindow(window);
  Shape all = Rect(0, 0, 6, 3);
  PainterPtr white = Solid(0xFFFFFFFF);
  context.SetFillBrush(white.get());
  EXPECT_TRUE(context.FillPath(all.source.get(), nullptr));
  EXPECT_EQ(ByteAt(target, 0, 0), 0);
}

TEST(DrawContextTest, ZeroWidthPenStrokesNothing)
{
  Image target = Uniform(PixelFormat::Bgr24, 10, 10, {9, 9, 9});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  Shape square = Rect(2, 2, 8, 8);
  // A zero width means no stroke in either unit; it is not taken as the thinnest possible line.
  // The call still counts as a success.
  for (const bool device : {false, true}) {
    context.SetPenWidth(0, device);
    EXPECT_TRUE(context.StrokePath(square.source.get(), nullptr));
  }
  // The picture holds 10 * 10 pixels of 3 bytes, hence 300 bytes, all still at the background
  // value.
  EXPECT_EQ(PixelBytes(target), std::vector<std::uint8_t>(300, 9));
}

TEST(DrawContextTest, ViewportAndScaleMapLogicalRectanglesToTargetPixels)
{
  // A viewport at (10, 20) of 20 x 15 at scale 2 needs a 40 x 30 target:
  // the context makes it, and a logical square lands scaled and moved.
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.SetViewport(10, 20, 30, 35, 2.0), 0);
  Image* target = context.GetTargetImage();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetWidth(), 40);
  EXPECT_EQ(target->GetHeight(), 30);
  // GetRect(false) answers in target pixels and GetRect(true) in logical units.
  const RECT device = context.GetRect(false);
  EXPECT_EQ(device.right, 40);
  EXPECT_EQ(device.bottom, 30);
  // The mapping subtracts the viewport's corner, then scales: left (12 - 10) * 2 = 4, top (21 -
  // 20) * 2 = 2, right (15 - 10) * 2 = 10, bottom (25 - 20) * 2 = 10.
  const RECT logical{12, 21, 15, 25};
  const RECT mapped = context.MapToDevice(logical);
  EXPECT_EQ(mapped.left, 4);
  EXPECT_EQ(mapped.top, 2);
  EXPECT_EQ(mapped.right, 10);
  EXPECT_EQ(mapped.bottom, 10);
  const RECT back = context.MapToLogical(mapped);
  EXPECT_EQ(back.left, logical.left);
  EXPECT_EQ(back.bottom, logical.bottom);
  // A scale of zero or below is refused with 101. The refusal must leave the earlier viewport in
  // force, because the drawing below still counts on the corner (10, 20) and scale 2.
  EXPECT_EQ(context.SetViewport(0, 0, 5, 5, 0.0), 101);
  EXPECT_EQ(context.SetViewport(0, 0, 5, 5, -1.0), 101);

  // Paths go through the device matrix, rectangles through MapToDevice: the
  // same square both ways.
  Shape square = Rect(12, 21, 15, 25);
  PainterPtr white = Solid(0xFFFFFFFF);
  context.SetFillBrush(white.get());
  EXPECT_TRUE(context.FillPath(square.source.get(), nullptr));
  // The first picture is copied out, since the second fill goes into the same target and would
  // overwrite it.
  Image filled;
  ASSERT_EQ(filled.CopyFrom(*target).GetCode(), 0u);
  Image blank = Uniform(PixelFormat::Bgr24, 40, 30, {0, 0, 0});
  ASSERT_EQ(context.CopyFromImage(blank, nullptr), 0);
  // Without this check the comparison below could pass on pixels left over from the path fill.
  ASSERT_EQ(ByteAt(*target, 4, 2), 0);
  EXPECT_TRUE(context.FillRect(&logical));
  EXPECT_EQ(PixelBytes(filled), PixelBytes(*target));
  EXPECT_EQ(ByteAt(*target, 4, 2), 255);
  // The mapped rectangle runs from 4 to 10 with the right edge excluded: 9 is the last painted
  // column, and 10 and 3 stay black.
  EXPECT_EQ(ByteAt(*target, 9, 9), 255);
  EXPECT_EQ(ByteAt(*target, 10, 9), 0);
  EXPECT_EQ(ByteAt(*target, 3, 2), 0);
}

TEST(DrawContextTest, DeviceUnitPenAtScaleTwoLandsInTheCallersImage)
{
  // The viewport keeps the target's size at scale 2, so the caller's image
  // stays the target; the stroke must neither replace it nor change the
  // coordinate system. Its width is in target pixels: the same 2-pixel
  // stroke a user-unit pen of width 1 draws at this scale.
  std::vector<std::uint8_t> pictures[2];
  for (const bool device : {false, true}) {
    Image image = Uniform(PixelFormat::Bgr24, 40, 40, {0, 0, 0});
    ImageDrawContext context(PixelFormat::Bgr24);
    ASSERT_EQ(context.AttachImage(image), 0);
    ASSERT_EQ(context.SetViewport(0, 0, 20, 20, 2.0), 0);
    ASSERT_EQ(context.GetTargetImage()->GetWidth(), 40);
    // Width 1 in user units times scale 2 is 2 target pixels, the same as width 2 in device units.
    context.SetPenWidth(device ? 2.0 : 1.0, device);
    // The left edge maps to 4 * 2 = 8. A 2-pixel stroke centred there covers 7 to 9, so pixel
    // columns 7 and 8 are full and both drawings can match byte for byte.
    Shape square = Rect(4, 4, 16, 16);
    EXPECT_TRUE(context.StrokePath(square.source.get(), nullptr));
    EXPECT_EQ(context.GetRect(true).right, 20);
    EXPECT_EQ(context.GetRect(false).right, 40);
    EXPECT_TRUE(MatrixIsIdentity(&context.GetWorldMatrix()));
    EXPECT_DOUBLE_EQ(context.GetDeviceMatrix().m[0], 2.0);
    EXPECT_EQ(ByteAt(image, 8, 20), 255) << device; // on the left edge at x = 8
    EXPECT_EQ(ByteAt(image, 7, 20), 255) << device;
    EXPECT_EQ(ByteAt(image, 20, 20), 0) << device;
    pictures[device] = PixelBytes(image);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(DrawContextTest, FillBlendIsClonedAndUsed)
{
  // A darken blend over a mid-grey target keeps the darker channel; the
  // blend the caller made may go at once.
  ASSERT_EQ(InitImagingLibrary(), 0);
  Image target = Uniform(PixelFormat::Bgr24, 4, 2, {128, 128, 128});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  {
    LayerBlend darken(kBlendDarken);
    EXPECT_TRUE(context.SetFillBlend(&darken));
  }
  // The colour is blue 32, green 240, red 255. Against 128 in each channel, the darker values are
  // 32, 128 and 128.
  PainterPtr color = Solid(0xFF20F0FF);
  context.SetFillBrush(color.get());
  EXPECT_TRUE(context.FillRect(nullptr));
  EXPECT_EQ(ByteAt(target, 1, 1, 0), 32);
  EXPECT_EQ(ByteAt(target, 1, 1, 1), 128);
  EXPECT_EQ(ByteAt(target, 1, 1, 2), 128);
  // A null blend goes back to plain painting, so green now takes the brush's own 240.
  EXPECT_TRUE(context.SetFillBlend(nullptr));
  EXPECT_TRUE(context.FillRect(nullptr));
  EXPECT_EQ(ByteAt(target, 1, 1, 1), 240);
}

TEST(DrawContextTest, ContextMaskScalesWhatEveryBrushPaints)
{
  // Left half of the mask open, right half closed.
  Image mask = MakeImage(PixelFormat::Grey8, 8, 4, [](int x, int, std::uint8_t* p) { p[0] = x < 4 ? 255 : 0; });
  Image target = Uniform(PixelFormat::Bgr24, 8, 4, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  ASSERT_EQ(context.SetContextMask(&mask, nullptr, nullptr), 0);
  EXPECT_TRUE(context.FillRect(nullptr));
  EXPECT_EQ(Painted(target, 0), (std::vector<std::string>(4, "####....")));
  // A null mask lifts the masking, while an image without pixels is refused with 101 below. The
  // two are not interchangeable.
  ASSERT_EQ(context.SetContextMask(nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(context.FillRect(nullptr));
  EXPECT_EQ(ByteAt(target, 6, 2), 255);
  Image empty;
  EXPECT_EQ(context.SetContextMask(&empty, nullptr, nullptr), 101);
}

TEST(DrawContextTest, ExportedRegionsAreLogicalAndPaintAsThePathWould)
{
  Image target = Uniform(PixelFormat::Bgr24, 30, 30, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  ASSERT_EQ(context.SetViewport(100, 50, 130, 80, 1.0), 0);
  // The left edge at 105.5 and the bottom at 70.25 leave partly covered pixels, so the comparison
  // below covers edge values as well as full ones. The viewport at scale 1 only shifts by (100,
  // 50).
  Shape square = Rect(105.5, 55, 120, 70.25);
  CoverageRegionPtr region(context.GetFillRegion(square.source.get(), false, nullptr, true));
  ASSERT_NE(region, nullptr);
  const RECT bounds = region->GetBounds();
  EXPECT_GE(bounds.left, 105);
  EXPECT_LE(bounds.right, 121);
  EXPECT_GE(bounds.top, 55);

  EXPECT_TRUE(context.FillRegion(region.get()));
  const std::vector<std::uint8_t> viaRegion = PixelBytes(target);
  EXPECT_EQ(region->GetBounds().left, bounds.left); // moved back afterwards
  Image blank = Uniform(PixelFormat::Bgr24, 30, 30, {0, 0, 0});
  ASSERT_EQ(context.CopyFromImage(blank, nullptr), 0);
  EXPECT_TRUE(context.FillPath(square.source.get(), nullptr));
  EXPECT_EQ(PixelBytes(target), viaRegion);
  // Two untouched pictures would also be equal; this makes sure that something was painted.
  EXPECT_NE(viaRegion, std::vector<std::uint8_t>(viaRegion.size(), 0));

  // A stroke region, resolved; and nothing covered inside an empty clip.
  CoverageRegionPtr stroke(context.GetStrokeRegion(square.source.get(), true, nullptr, true));
  ASSERT_NE(stroke, nullptr);
  EXPECT_TRUE(stroke->IsResolved());
  // The square begins at logical 105.5, which is target pixel 5.5, so this clip misses it in
  // either coordinate system.
  const RECT outside{0, 0, 5, 5};
  context.SetClipRect(&outside);
  // No coverage is reported as a null region, the same answer as for a null source, so callers
  // must test the pointer before use. With the last argument false the clip is left out and the
  // region exists.
  EXPECT_EQ(context.GetFillRegion(square.source.get(), false, nullptr, true), nullptr);
  CoverageRegionPtr unclipped(context.GetFillRegion(square.source.get(), false, nullptr, false));
  EXPECT_NE(unclipped, nullptr);
  EXPECT_EQ(context.GetFillRegion(nullptr, false, nullptr, false), nullptr);
}

TEST(DrawContextTest, BrushMatrixPlacesImageBrushesInsteadOfTheDeviceMatrix)
{
  // A two-pixel texture through the brush matrix moved by one pixel: the
  // fill starts with the texture's second column.
  Image texture = MakeImage(PixelFormat::Bgr24, 2, 1, [](int x, int, std::uint8_t* p) {
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x ? 200 : 50);
  });
  SamplingOptions nearest;
  // Nearest sampling keeps the two texture columns apart, so the bytes come out as exactly 50 or
  // 200 and not as a mixture.
  nearest.interpolation = 0;
  PainterPtr brush(NewImagePainter(texture, false, nullptr, &nearest));
  Image target = Uniform(PixelFormat::Bgr24, 4, 1, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  context.SetFillBrush(brush.get());
  EXPECT_TRUE(context.FillRect(nullptr));
  EXPECT_EQ(ByteAt(target, 0, 0), 50);
  Matrix3 shift;
  MatrixSetIdentity(&shift);
  MatrixTranslate(&shift, 1, 0);
  // Setting the matrix also puts it to use. Target pixel 0 now reads texture position -1, which
  // wraps round to column 1 and gives 200; pixel 1 reads column 0 and gives 50.
  context.SetBrushMatrix(shift);
  EXPECT_TRUE(context.FillRect(nullptr));
  EXPECT_EQ(ByteAt(target, 0, 0), 200);
  EXPECT_EQ(ByteAt(target, 1, 0), 50);
  context.UseBrushMatrix(false);
  EXPECT_TRUE(context.FillRect(nullptr));
  EXPECT_EQ(ByteAt(target, 0, 0), 50);
}

TEST(DrawContextTest, OutOfMemoryIsFailureAndNothingCoveredIsSuccess)
{
  Image target = Uniform(PixelFormat::Bgr24, 20, 20, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  Shape square = Rect(2, 2, 18, 18);
  Shape away = Rect(100, 100, 120, 120);
  // This square lies wholly outside the 20 x 20 target. Painting nothing must return true, so that
  // false is left to mean a real failure.
  EXPECT_TRUE(context.FillPath(away.source.get(), nullptr));
  EXPECT_TRUE(context.StrokePath(away.source.get(), nullptr));
  // Some allocation on the way fails: the call says so.
  bool failed = false;
  // Each turn lets one more allocation succeed before one fails. If the failure was hit but the
  // fill still succeeded, the loop moves on; if it was never hit, the fill needs no more
  // allocations than that and the loop stops. At least one turn must end in a reported failure.
  for (int after = 0; after < 40 && !failed; ++after) {
    testing_hooks::FailAllocationAfter(after);
    const bool filled = context.FillPath(square.source.get(), nullptr);
    if (testing_hooks::ResetAllocationFailure())
      failed = !filled;
    else
      break;
  }
  EXPECT_TRUE(failed);
}

} // namespace
