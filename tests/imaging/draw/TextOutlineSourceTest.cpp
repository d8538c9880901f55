// Text drawn through the text outline source with the pinned face: code
// pages, advances, the glyph bitmap limit, blank glyphs, failures, clipping,
// and golden pictures of plain text and text along guides.
#include "imaging/core/PngFile.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/RasterParams.h"

#include "../ImagingTestSupport.h"
#include "DrawRenderSupport.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using draw_test::CircleGuide;
using draw_test::FreeTypeFontFace;
using draw_test::OpenDejaVuSans;
using draw_test::StraightGuide;

const Matrix3 kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// Passes everything to the pinned face, noting the character codes asked
// for; codes the face has no glyph for can be drawn as another character,
// and the bitmap size it reports can be replaced.
class NotingFace final : public FontFace {
public:
  explicit NotingFace(std::shared_ptr<FontFace> face) : face_(std::move(face)) {}

  std::vector<std::uint32_t> codes;
  std::uint32_t stand_in = 0;
  std::uint8_t charSet = 0;
  std::int32_t forcedWidth = -1;
  std::int32_t forcedHeight = -1;

  bool IsGlyphBlank(std::uint32_t c) override { return face_->IsGlyphBlank(Map(c)); }
  bool CanRenderBitmaps() override { return face_->CanRenderBitmaps(); }
  bool GetGlyphMetrics(std::uint32_t c, GlyphMetrics* metrics) override
  {
    codes.push_back(c);
    return face_->GetGlyphMetrics(Map(c), metrics);
  }
  bool GetGlyphOutline(std::uint32_t c, Path** outline) override { return face_->GetGlyphOutline(Map(c), outline); }
  bool GetGlyphBitmapSize(std::uint32_t c, const Matrix3& matrix, std::int32_t* width, std::int32_t* height) override
  {
    if (forcedWidth >= 0) {
      *width = forcedWidth;
      *height = forcedHeight;
      return true;
    }
    return face_->GetGlyphBitmapSize(Map(c), matrix, width, height);
  }
  bool RenderGlyphBitmap(std::uint32_t c, const Matrix3& matrix, int bits, Image* out, POINT* origin) override
  {
    return face_->RenderGlyphBitmap(Map(c), matrix, bits, out, origin);
  }
  bool GetAdvances(TextCharIterator& text, double* advances) override { return face_->GetAdvances(text, advances); }
  FontDescription GetDescription() override { return FontDescription{charSet}; }

private:
  // Codes above Latin-1 and the C1 controls have no glyph in the face.
  std::uint32_t Map(std::uint32_t c) const { return stand_in && (c > 0xFF || (c >= 0x80 && c < 0xA0)) ? stand_in : c; }
  std::shared_ptr<FontFace> face_;
};

// Notes what reaches it: each outline's bounds and each bitmap's format.
class NotingSink final : public GlyphSink {
public:
  bool bitmaps = true;
  int outlines = 0;
  std::vector<std::int32_t> bitmapFormats;
  std::vector<RECT> bitmapPlaces;
  std::vector<DRect> outlineBounds;

  bool DrawGlyphOutline(PathSource* source, const Matrix3* matrix, double) override
  {
    ++outlines;
    DRect bounds{};
    GetPathSourceBounds(source, matrix, &bounds);
    outlineBounds.push_back(bounds);
    return true;
  }
  bool DrawGlyphBitmap(Image& image, const RECT& place) override
  {
    bitmapFormats.push_back(image.GetViewFormat());
    bitmapPlaces.push_back(place);
    return true;
  }
  bool CanDrawGlyphBitmaps() const override { return bitmaps; }
};

double Advance(FontFace& face, std::uint32_t c)
{
  GlyphMetrics metrics;
  EXPECT_TRUE(face.GetGlyphMetrics(c, &metrics));
  return metrics.AdvanceX();
}

TEST(TextOutlineSourceTest, CharsetToCodePage)
{
  const std::pair<int, std::uint32_t> cases[] = {
      {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950}, {161, 1253}, {162, 1254},
      {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250}, {255, 1},
      {0, 0},      {1, 0},      {2, 0},      {77, 0},     {163, 0},   {254, 0},
  };
  for (const auto& [charSet, codePage] : cases)
    EXPECT_EQ(CharsetToCodePage(static_cast<std::uint8_t>(charSet)), codePage) << charSet;
}

TEST(TextOutlineSourceTest, NarrowTextIsReadInTheFontsCodePage)
{
  auto face = std::make_shared<NotingFace>(OpenDejaVuSans(20));
  face->stand_in = '#';
  RasterParams raster;
  TextLayout layout;
  layout.font = face;
  NotingSink sink;

  // Shift-JIS: the pair is one character; the code page is the call's only.
  face->charSet = 128;
  TextCharIterator shiftJis("\x82\xA0"
                            "A");
  ASSERT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, shiftJis));
  EXPECT_EQ(face->codes, (std::vector<std::uint32_t>{0x82A0, 'A'}));
  EXPECT_EQ(shiftJis.GetCodePage(), 0u);

  // The program's own code page: UTF-8, "é" one character.
  face->codes.clear();
  face->charSet = 0;
  TextCharIterator utf8("\xC3\xA9"
                        "A");
  ASSERT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, utf8));
  EXPECT_EQ(face->codes, (std::vector<std::uint32_t>{0xE9, 'A'}));

  // A code page the text already has is kept.
  face->codes.clear();
  face->charSet = 128;
  TextCharIterator own("\x82\xA0");
  own.SetCodePage(1252);
  ASSERT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, own));
  EXPECT_EQ(face->codes, (std::vector<std::uint32_t>{0x82, 0xA0}));
  EXPECT_EQ(own.GetCodePage(), 1252u);
}

TEST(TextOutlineSourceTest, DrawingMovesTheTextPositionByTheScaledAdvances)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(24);
  ASSERT_TRUE(face);
  const double ab = Advance(*face, 'A') + Advance(*face, 'B');
  ASSERT_GT(ab, 20);
  for (bool bitmaps : {false, true}) {
    SCOPED_TRACE(bitmaps);
    RasterParams raster;
    TextLayout layout;
    layout.font = face;
    layout.textScale = 1.5;
    layout.SetTextBox(10, 20, 0, 0);
    NotingSink sink;
    sink.bitmaps = bitmaps;
    TextCharIterator text("AB");
    ASSERT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, text));
    EXPECT_NEAR(layout.position.x, 10 + 1.5 * ab, 1e-9);
    EXPECT_EQ(layout.position.y, 20);
    const RECT box = layout.GetTextBox();
    EXPECT_EQ(box.left, std::lround(10 + 1.5 * ab));
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(sink.outlines + static_cast<int>(sink.bitmapFormats.size()), 2);
  }
}

TEST(TextOutlineSourceTest, GlyphsAreDrawnAtTheTextPosition)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(24);
  ASSERT_TRUE(face);
  GlyphMetrics l;
  ASSERT_TRUE(face->GetGlyphMetrics('l', &l));
  RasterParams raster;
  TextLayout layout;
  layout.font = face;
  layout.position = DPoint{30, 40};
  // Device pixels at twice the user units, moved by (5, 7).
  const Matrix3 device{{2, 0, 5, 0, 2, 7, 0, 0, 1}};
  NotingSink sink;
  sink.bitmaps = false;
  TextCharIterator text("l");
  ASSERT_TRUE(DrawLayoutText(raster, layout, device, sink, text));
  ASSERT_EQ(sink.outlineBounds.size(), 1u);
  // The outline comes in user units: its bounds from the left bearing and the
  // height above the baseline.
  EXPECT_NEAR(sink.outlineBounds[0].left, 30 + l.values[0], 0.01);
  EXPECT_NEAR(sink.outlineBounds[0].bottom, 40, 0.01);
  EXPECT_NEAR(sink.outlineBounds[0].top, 40 - l.values[1], 0.01);

  sink.bitmaps = true;
  layout.position = DPoint{30, 40};
  ASSERT_TRUE(DrawLayoutText(raster, layout, device, sink, text));
  ASSERT_EQ(sink.bitmapPlaces.size(), 1u);
  // The bitmap in device pixels: the position mapped (65, 87), the glyph
  // above it at twice the size.
  const RECT place = sink.bitmapPlaces[0];
  EXPECT_NEAR(place.left, 65 + 2 * l.values[0], 1.5);
  EXPECT_NEAR(place.bottom, 87, 1.5);
  EXPECT_NEAR(place.bottom - place.top, 2 * l.values[3], 2);
}

TEST(TextOutlineSourceTest, GlyphBitmapLimitCountsBitsByOversampling)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(40);
  ASSERT_TRUE(face);
  std::int32_t width = 0;
  std::int32_t height = 0;
  ASSERT_TRUE(face->GetGlyphBitmapSize('M', kIdentity, &width, &height));
  const std::int32_t oneBit = (width * height + 7) / 8;
  const std::int32_t eightBits = width * height;
  ASSERT_GT(eightBits, oneBit + 8);

  struct Case {
    std::int32_t oversampling;
    std::int32_t limit;
    bool bitmap;
    std::int32_t format;
  };
  const Case cases[] = {
      {1, oneBit, true, PixelFormat::Indexed1}, {1, oneBit - 1, false, -1},    {3, oneBit, false, -1},
      {3, eightBits, true, PixelFormat::Grey8}, {3, eightBits - 1, false, -1}, {8, eightBits, true, PixelFormat::Grey8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "oversampling " << c.oversampling << " limit " << c.limit);
    RasterParams raster;
    raster.oversampling = c.oversampling;
    raster.glyphBitmapLimit = c.limit;
    TextLayout layout;
    layout.font = face;
    NotingSink sink;
    TextCharIterator text("M");
    ASSERT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, text));
    EXPECT_EQ(sink.outlines, c.bitmap ? 0 : 1);
    ASSERT_EQ(sink.bitmapFormats.size(), c.bitmap ? 1u : 0u);
    if (c.bitmap) {
      EXPECT_EQ(sink.bitmapFormats[0], c.format);
    }
  }
}

TEST(TextOutlineSourceTest, HugeGlyphBitmapsDoNotWrapUnderTheLimit)
{
  auto face = std::make_shared<NotingFace>(OpenDejaVuSans(20));
  RasterParams raster;
  raster.oversampling = 3;
  raster.glyphBitmapLimit = 0; // the default of a megabyte
  TextLayout layout;
  layout.font = face;
  // 65536 x 65536 at 8 bits is 2^32 bytes: 0 in 32 bits. 1024 x 1024 is the
  // megabyte itself.
  const struct {
    std::int32_t side;
    bool bitmap;
  } cases[] = {{65536, false}, {46341, false}, {1025, false}, {1024, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    face->forcedWidth = c.side;
    face->forcedHeight = c.side;
    NotingSink sink;
    TextCharIterator text("o");
    ASSERT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, text));
    EXPECT_EQ(sink.outlines, c.bitmap ? 0 : 1);
    EXPECT_EQ(sink.bitmapFormats.size(), c.bitmap ? 1u : 0u);
  }
}

TEST(TextOutlineSourceTest, SpaceDrawsNothingAndAdvances)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(20);
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->IsGlyphBlank(' '));
  EXPECT_FALSE(face->IsGlyphBlank('x'));
  for (bool bitmaps : {false, true}) {
    SCOPED_TRACE(bitmaps);
    RasterParams raster;
    TextLayout layout;
    layout.font = face;
    NotingSink sink;
    sink.bitmaps = bitmaps;
    TextCharIterator text("  ");
    ASSERT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, text));
    EXPECT_EQ(sink.outlines, 0);
    EXPECT_TRUE(sink.bitmapFormats.empty());
    EXPECT_NEAR(layout.position.x, 2 * Advance(*face, ' '), 1e-9);
  }
}

TEST(TextOutlineSourceTest, FailuresAndNothingToDraw)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(20);
  ASSERT_TRUE(face);
  RasterParams raster;
  TextLayout layout;
  TextCharIterator text("AB");

  // No sink: false. No font or no text: true, nothing drawn.
  TextOutlineSource withoutSink(raster, layout, kIdentity);
  EXPECT_FALSE(withoutSink.DrawText(text));
  NotingSink sink;
  EXPECT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, text));
  layout.font = face;
  TextCharIterator empty("");
  EXPECT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, empty));
  EXPECT_EQ(sink.outlines + sink.bitmapFormats.size(), 0u);

  // A character without a glyph (U+4E00) ends the text; what came before
  // stays drawn and the position stops there.
  TextCharIterator missing("A\xE4\xB8\x80"
                           "B");
  sink.bitmaps = false;
  EXPECT_FALSE(DrawLayoutText(raster, layout, kIdentity, sink, missing));
  EXPECT_EQ(sink.outlines, 1);
  EXPECT_NEAR(layout.position.x, Advance(*face, 'A'), 1e-9);

  // Along a guide the whole text is measured first.
  layout.position = DPoint{0, 0};
  layout.guide = std::make_shared<StraightGuide>(0);
  sink.outlines = 0;
  EXPECT_FALSE(DrawLayoutText(raster, layout, kIdentity, sink, missing));
  EXPECT_EQ(sink.outlines, 0);
  EXPECT_EQ(layout.position.x, 0);

  // The fill rule is the caller's again afterwards.
  raster.fillRule = 1;
  layout.guide.reset();
  EXPECT_TRUE(DrawLayoutText(raster, layout, kIdentity, sink, text));
  EXPECT_EQ(raster.fillRule, 1);
}

TEST(TextOutlineSourceTest, GlyphMetricsOfTheLayout)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(20);
  ASSERT_TRUE(face);
  TextLayout layout;
  GlyphMetrics out[3];
  TextCharIterator text("AVA");
  EXPECT_EQ(GetLayoutGlyphMetrics(layout, out, 3, text), -1);
  layout.font = face;
  layout.textScale = 2;
  EXPECT_EQ(GetLayoutGlyphMetrics(layout, out, 2, text), 2);
  EXPECT_NEAR(out[1].AdvanceX(), 2 * Advance(*face, 'V'), 1e-9);
  GlyphMetrics v;
  ASSERT_TRUE(face->GetGlyphMetrics('V', &v));
  EXPECT_EQ(out[1].values[2], v.values[2]);
  EXPECT_EQ(GetLayoutGlyphMetrics(layout, out, 3, text), 3);
  TextCharIterator missing("\xE4\xB8\x80");
  EXPECT_EQ(GetLayoutGlyphMetrics(layout, out, 3, missing), -1);
}

// ---------------------------------------------------------------------------
// Pictures

constexpr std::uint32_t kInk = 0xFF202060;

struct Canvas {
  Image image = imaging_test::Uniform(PixelFormat::Bgr24, 200, 64, {255, 255, 255});
  std::unique_ptr<ImageDrawContext> context{new ImageDrawContext(PixelFormat::Bgr24)};

  explicit Canvas(bool stroke = false, int width = 200, int height = 64)
  {
    image = imaging_test::Uniform(PixelFormat::Bgr24, width, height, {255, 255, 255});
    EXPECT_EQ(context->AttachImage(image), 0);
    SpanPainter* fill = NewSolidPainter(kInk);
    context->SetFillBrush(fill);
    fill->Release();
    if (!stroke)
      context->SetPenBrush(nullptr);
  }
};

bool Draw(Canvas& canvas, const std::shared_ptr<FontFace>& face, const char* text, DPoint at, bool bitmaps,
          std::shared_ptr<const PathGuide> guide = nullptr, int mode = 0)
{
  // Through the context's own text calls, as the program draws text.
  ImageDrawContext& context = *canvas.context;
  context.SetFont(face);
  context.GetTextLayout().position = at;
  context.SetTextAlongPath(std::move(guide), mode, nullptr);
  bool ignored = false;
  std::int32_t limit = 0;
  context.GetRasterLimits(&ignored, &limit);
  context.SetRasterLimits(bitmaps, limit);
  TextCharIterator chars(text);
  return context.DrawText(chars);
}

int WorstDifference(Image& a, Image& b)
{
  int worst = 0;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(imaging_test::ByteAt(a, x, y, c) - imaging_test::ByteAt(b, x, y, c)));
  return worst;
}

// Pixels that differ by more than 2 levels although the first picture is
// uniform (all paper or all ink) around them.
int DifferencesAwayFromEdges(Image& a, Image& b)
{
  const int w = a.GetWidth();
  const int h = a.GetHeight();
  const int paper = 255;
  const int ink = kInk >> 16 & 0xFF; // blue, the first byte of a Bgr24 pixel
  int count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (std::abs(imaging_test::ByteAt(a, x, y, 0) - imaging_test::ByteAt(b, x, y, 0)) <= 2)
        continue;
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = std::clamp(x + dx, 0, w - 1);
          const int ny = std::clamp(y + dy, 0, h - 1);
          const int v = imaging_test::ByteAt(a, nx, ny, 0);
          edge = edge || (v != paper && v != ink);
        }
      count += !edge;
    }
  return count;
}

int InkedPixels(Image& image)
{
  int inked = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      inked += imaging_test::ByteAt(image, x, y, 1) < 250;
  return inked;
}

// The text goldens, within 2 levels per channel.
void CompareWithGolden(Image& picture, const std::string& name)
{
  draw_test::CompareWithGolden(picture, "text/" + name, 2);
}

const char* const kSample = "Quillix gallery";

TEST(TextPicturesTest, TheContextKeepsItsTextSettingsAndDrawsThroughThem)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(24);
  ASSERT_TRUE(face);
  Canvas canvas;
  ImageDrawContext& context = *canvas.context;
  TextCharIterator ab("AB");
  // No font: nothing to draw, which is success.
  EXPECT_TRUE(context.DrawText(ab));
  EXPECT_EQ(InkedPixels(canvas.image), 0);

  context.SetFont(face);
  context.SetTextScale(1.5);
  context.SetTextBox(10, 40, 10, 40);
  ASSERT_TRUE(context.Save());
  ASSERT_TRUE(context.DrawText(ab));
  EXPECT_GT(InkedPixels(canvas.image), 50);
  const double advances = Advance(*face, 'A') + Advance(*face, 'B');
  EXPECT_EQ(context.GetTextBox().left, std::lround(10 + 1.5 * advances));
  GlyphMetrics metrics[2];
  EXPECT_EQ(context.GetGlyphMetrics(metrics, 2, ab), 2);
  EXPECT_NEAR(metrics[0].AdvanceX() + metrics[1].AdvanceX(), 1.5 * advances, 1e-9);

  // The saved state brings back the font and the text position.
  context.SetFont(nullptr);
  EXPECT_EQ(context.GetGlyphMetrics(metrics, 2, ab), -1);
  ASSERT_TRUE(context.Restore());
  EXPECT_EQ(context.GetFont(), face);
  EXPECT_EQ(context.GetTextBox().left, 10);

  // Neither a fill brush nor a pen: nothing drawn, success.
  Canvas bare;
  bare.context->SetFillBrush(nullptr);
  bare.context->SetFont(face);
  EXPECT_TRUE(bare.context->DrawText(ab));
  EXPECT_EQ(InkedPixels(bare.image), 0);
}

TEST(TextPicturesTest, GoldenOutlinesAndBitmaps)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(26);
  ASSERT_TRUE(face);
  Canvas outlines;
  ASSERT_TRUE(Draw(outlines, face, kSample, {6, 42}, false));
  EXPECT_GT(InkedPixels(outlines.image), 500);
  CompareWithGolden(outlines.image, "outlines");

  Canvas bitmaps;
  ASSERT_TRUE(Draw(bitmaps, face, kSample, {6, 42}, true));
  CompareWithGolden(bitmaps.image, "bitmaps");
  // Two renderers of one outline: the same glyphs, only their edges differ.
  EXPECT_NEAR(InkedPixels(bitmaps.image), InkedPixels(outlines.image), InkedPixels(outlines.image) / 5);
}

TEST(TextPicturesTest, StraightGuideOnTheBaselineDrawsThePlainText)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(26);
  ASSERT_TRUE(face);
  Canvas plain;
  ASSERT_TRUE(Draw(plain, face, kSample, {6.37, 42.41}, false));
  auto guide = std::make_shared<StraightGuide>(42.41);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode ? "bent" : "rigid");
    // Along a guide the text position's x is the distance, its y the offset
    // along the normal from the guide.
    Canvas along;
    ASSERT_TRUE(Draw(along, face, kSample, {6.37, 0}, false, guide, mode));
    if (mode == 0) {
      EXPECT_LE(WorstDifference(along.image, plain.image), 2);
    } else {
      // Bent glyphs are refitted as cubics within a tenth of a pixel: their
      // edges may cross a sample or two more or less, nothing else moves.
      EXPECT_EQ(DifferencesAwayFromEdges(plain.image, along.image), 0);
      // Never half the way from paper to ink, and as much ink within 1%.
      EXPECT_LE(WorstDifference(along.image, plain.image), (255 - (kInk >> 16 & 0xFF)) / 2);
      EXPECT_NEAR(InkedPixels(along.image), InkedPixels(plain.image), InkedPixels(plain.image) / 100);
    }
  }
}

TEST(TextPicturesTest, GoldenTextAlongACircle)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(16);
  ASSERT_TRUE(face);
  auto guide = std::make_shared<CircleGuide>(60, 64, 40);
  for (int mode : {0, 1}) {
    Canvas circle(false, 120, 120);
    ASSERT_TRUE(Draw(circle, face, "around the circle", {-60, 0}, false, guide, mode));
    EXPECT_GT(InkedPixels(circle.image), 300);
    CompareWithGolden(circle.image, mode ? "circle_bent" : "circle_rigid");
  }
}

TEST(TextPicturesTest, ClipHoldsForOutlinesAndBitmaps)
{
  std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(30);
  ASSERT_TRUE(face);
  for (bool bitmaps : {false, true}) {
    SCOPED_TRACE(bitmaps);
    Canvas whole;
    ASSERT_TRUE(Draw(whole, face, kSample, {4, 44}, bitmaps));
    Canvas clipped;
    const RECT clip{40, 20, 120, 40};
    clipped.context->SetClipRect(&clip);
    ASSERT_TRUE(Draw(clipped, face, kSample, {4, 44}, bitmaps));
    int inside = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 200; ++x) {
        const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        // The rasteriser's filter reaches a pixel or two across the clip's
        // edge; further in the picture is the unclipped one.
        const bool deepIn = x >= clip.left + 3 && x < clip.right - 3 && y >= clip.top + 3 && y < clip.bottom - 3;
        const int got = imaging_test::ByteAt(clipped.image, x, y, 0);
        if (in) {
          if (deepIn) {
            EXPECT_EQ(got, imaging_test::ByteAt(whole.image, x, y, 0)) << x << "," << y;
          }
          inside += got != 255;
        } else {
          ASSERT_EQ(got, 255) << x << "," << y;
        }
      }
    EXPECT_GT(inside, 100);
  }
}

} // namespace

namespace {

// Every context, face and layout is its thread's own; what one thread's text
// changes while it paints (the fill rule of the raster parameters) must not
// reach the other's pictures.
TEST(TextPicturesTest, TwoThreadsDrawTheirSingleThreadPictures)
{
  struct Job {
    bool bitmaps;
    int mode;
    std::shared_ptr<const PathGuide> guide;
  };
  const Job jobs[2] = {{false, 1, std::make_shared<CircleGuide>(60, 64, 40)}, {true, 0, nullptr}};
  auto draw = [](const Job& job, Image* out) {
    std::shared_ptr<FreeTypeFontFace> face = FreeTypeFontFace::Open(draw_test::kDejaVuSansPath, 16);
    Canvas canvas(false, 120, 120);
    if (face && Draw(canvas, face, "two threads at once", {-60, 60}, job.bitmaps, job.guide, job.mode))
      out->CopyFrom(canvas.image);
  };
  Image alone[2];
  for (int i = 0; i < 2; ++i) {
    draw(jobs[i], &alone[i]);
    ASSERT_TRUE(alone[i].HasPixels());
    ASSERT_GT(InkedPixels(alone[i]), 200);
  }
  for (int round = 0; round < 20; ++round) {
    Image together[2];
    std::thread other(draw, std::cref(jobs[1]), &together[1]);
    draw(jobs[0], &together[0]);
    other.join();
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(together[i].HasPixels());
      ASSERT_EQ(WorstDifference(together[i], alone[i]), 0) << "round " << round << " job " << i;
    }
  }
}

} // namespace
