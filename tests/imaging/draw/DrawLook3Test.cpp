// look/draw3.png: thumbnail cells as the grid paints them, frame bands
// filled from a small texture, images drawn one to one and scaled, images
// resampled and drawn under a turned world, and a clip rectangle cutting
// every kind of drawing at its edge, for people to open and judge.
#include "imaging/core/Image.h"
#include "imaging/core/PngFile.h"
#include "imaging/draw/DrawingCanvas.h"
#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathSource.h"
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/FrameEffect.h"
#include "imaging/pixel/LibraryTables.h"

#include "../ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

using imaging_test::MakeImage;
using imaging_test::Uniform;

// The sizes leave 8 pixels on every side of a 160 x 120 picture. Several rectangles below are
// written as plain numbers for this cell, so they have to change with it.
constexpr int kCellWidth = 176;
constexpr int kCellHeight = 136;

// A landscape of sky and hills; with alpha, a soft oval vignette.
Image Photo(std::int32_t format, int width, int height)
{
  return MakeImage(format, width, height, [&](int x, int y, std::uint8_t* p) {
    // One sine wave runs across the width, and the horizon moves between 0.5 and 0.7 of the
    // height.
    const double hill = height * (0.6 + 0.1 * std::sin(x * 6.28 / width));
    const bool sky = y < hill;
    p[0] = static_cast<std::uint8_t>(sky ? 230 - y : 40);
    p[1] = static_cast<std::uint8_t>(sky ? 160 + y / 2 : 150 - (y - hill) / 2);
    p[2] = static_cast<std::uint8_t>(sky ? 90 + x / 4 : 50);
    // The distance is measured in half widths and half heights, which makes the vignette an oval
    // that fits any shape: 1 is reached at the middle of each side. Alpha is full below 0.7 and
    // falls to 0 at 1; at 0.85 it is 0.15 / 0.3 * 255, about 127.
    const double d = std::hypot((x - width / 2.0) / (width / 2.0), (y - height / 2.0) / (height / 2.0));
    p[3] = static_cast<std::uint8_t>(d < 0.7 ? 255 : d > 1.0 ? 0 : (1.0 - d) / 0.3 * 255);
  });
}

Image ThumbnailCell(Image& thumbnail, std::uint32_t pen, std::uint32_t fill)
{
  Image cell = Uniform(PixelFormat::Bgr24, kCellWidth, kCellHeight, {255, 255, 255});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  EXPECT_EQ(canvas.AttachImage(cell), 0);
  canvas.SetPenColor(pen);
  canvas.SetPenWidth(0.5, false);
  BrushHolder brush;
  // The callers pass the fill without alpha, so the top byte is set here to make it opaque.
  EXPECT_TRUE(brush.SetSolidColor(fill | 0xFF000000u));
  canvas.SetBrush(brush);
  EXPECT_TRUE(canvas.DrawRoundedRectangle(2, 2, kCellWidth - 2, kCellHeight - 2, 3, 3));
  // The division is between integers, so the corner falls on a whole pixel: (176 - 90) / 2 = 43.
  // Together with a destination of the thumbnail's own size, this draws the picture one to one.
  const double left = (kCellWidth - thumbnail.GetWidth()) / 2;
  const double top = (kCellHeight - thumbnail.GetHeight()) / 2;
  EXPECT_EQ(canvas.DrawImage(thumbnail, DRect{left, top, left + thumbnail.GetWidth(), top + thumbnail.GetHeight()}, 1,
                             0, nullptr),
            0);
  canvas.DetachImage();
  return cell;
}

Image FrameBand(Image& texture, bool rotated, int opacity)
{
  Image band = Uniform(PixelFormat::Bgr24, kCellWidth, kCellHeight, {120, 160, 200});
  AffineMatrix transform;
  // Turning before scaling makes no difference while both factors are 1.5; with unequal factors
  // the order would shear the texture differently.
  transform.Rotate(30);
  transform.Scale(1.5, 1.5);
  // A null transform leaves the texture upright and at its own size. An opacity of 127 lets about
  // half of the blue-grey ground show through.
  EXPECT_EQ(PaintTexture(band, texture, rotated ? &transform : nullptr, opacity), 0);
  return band;
}

Image Scaled(Image& image, double scale, int mode)
{
  Image cell = Uniform(PixelFormat::Bgr24, kCellWidth, kCellHeight, {255, 255, 255});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  EXPECT_EQ(canvas.AttachImage(cell), 0);
  // Starting at 4.5 puts the picture between pixels, so even scale 1.0 is not a plain copy. At 3.5
  // a 40 x 30 picture ends at (144.5, 109.5), inside the cell, but the 30-row column at 5.0 ends
  // at 154.5 and is cut by the cell's bottom.
  EXPECT_EQ(canvas.DrawImage(image, DRect{4.5, 4.5, 4.5 + image.GetWidth() * scale, 4.5 + image.GetHeight() * scale},
                             mode, 0, nullptr),
            0);
  return cell;
}

using PainterPtr = std::unique_ptr<SpanPainter, SpanPainterReleaser>;
using SourcePtr = std::unique_ptr<PathSource, PathSourceReleaser>;
using PathPtr = std::unique_ptr<Path, PathReleaser>;

// An image resampled at whole-pixel corners, or drawn through the brush
// under a world turned by `degrees` about the cell's centre.
Image Placed(Image& image, const DRect& destination, int mode, double degrees)
{
  Image cell = Uniform(PixelFormat::Bgr24, kCellWidth, kCellHeight, {255, 255, 255});
  ImageDrawContext context(PixelFormat::Bgr24);
  EXPECT_EQ(context.AttachImage(cell), 0);
  Matrix3 world;
  MatrixSetIdentity(&world);
  // The cell's centre (88, 68) is moved to the origin, the turn is made there, and the centre is
  // moved back. In another order the picture would swing about the cell's corner. At 0 degrees the
  // two moves cancel and the world is the identity.
  MatrixTranslate(&world, -kCellWidth / 2.0, -kCellHeight / 2.0);
  MatrixRotate(&world, degrees * M_PI / 180);
  MatrixTranslate(&world, kCellWidth / 2.0, kCellHeight / 2.0);
  context.SetWorldMatrix(&world);
  // Clamped edges: a repeating image would bring its far edge in along the
  // border.
  EXPECT_EQ(context.DrawImage(image, destination, mode, 1, nullptr), 0);
  return cell;
}

// Every kind of drawing over the whole cell with a clip rectangle set, saved
// and restored around a wider one; the clip's outline drawn last, outside
// it, so the cut edges show against it.
Image Clipped(Image& photo)
{
  Image cell = Uniform(PixelFormat::Bgr24, kCellWidth, kCellHeight, {255, 255, 255});
  ImageDrawContext context(PixelFormat::Bgr24);
  EXPECT_EQ(context.AttachImage(cell), 0);
  // The shapes below are placed across these edges so that each kind of drawing is cut by at least
  // one of them.
  const RECT clip{28, 22, 148, 114};
  PainterPtr sky(NewSolidPainter(0xFFF0D8B0));
  PainterPtr ink(NewSolidPainter(0xFF40308C));
  PainterPtr leaf(NewSolidPainter(0xC0309040));
  context.SetClipRect(&clip);
  EXPECT_TRUE(context.Save());
  // Widening the clip between save and restore means the pictures are cut only if Restore really
  // brings the rectangle back.
  context.SetClipRect(nullptr);
  EXPECT_TRUE(context.Restore());

  context.SetFillBrush(sky.get());
  EXPECT_TRUE(context.FillRect(nullptr));
  // This destination starts left of the cell, at -20, and also crosses the clip's left edge at 28.
  EXPECT_EQ(context.DrawImage(photo, DRect{-20, 60, 60, 120}, 1, 0, nullptr), 0);
  FormatConversion copy;
  const RECT blitTo{120, 0, 176, 50};
  const RECT blitFrom{0, 0, 56, 50};
  EXPECT_TRUE(context.BlitImageRows(copy, &blitTo, photo, &blitFrom));
  context.SetFillBrush(leaf.get());
  PathPtr star(NewPath());
  for (int i = 0; i < 5; ++i) {
    // Each step turns by 144 degrees, joining every second point of a pentagon, so five lines make
    // a star that crosses itself. The first point is straight up.
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    const DPoint p{40 + 34 * std::cos(a), 40 + 34 * std::sin(a)};
    if (i == 0)
      star->MoveTo(p, nullptr);
    else
      star->LineTo(p, nullptr);
  }
  star->Close(nullptr);
  SourcePtr starSource(NewPathIterator(star.get()));
  EXPECT_TRUE(context.FillPath(starSource.get(), nullptr));
  context.SetPenBrush(ink.get());
  context.SetPenWidth(6, false);
  // With sides of 80 and a radius of 40 this is a circle about (150, 110), close to the clip's
  // lower right corner (148, 114), so the stroke is cut on two sides.
  PathPtr ring(NewRoundedRectPath(110, 70, 190, 150, 40, 40));
  SourcePtr ringSource(NewPathIterator(ring.get()));
  EXPECT_TRUE(context.StrokePath(ringSource.get(), nullptr));
  // Round dots on a 10-pixel grid, each with a radius of 3.5 about the middle of its square. The
  // grey value serves as coverage, and the colour comes from the fill brush.
  Image dots = MakeImage(PixelFormat::Grey8, 40, 40, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(std::hypot(x % 10 - 4.5, y % 10 - 4.5) < 3.5 ? 255 : 0);
  });
  context.SetFillBrush(ink.get());
  EXPECT_TRUE(context.FillImageMask(dots, DPoint{10, 90}));
  EXPECT_TRUE(context.DrawGlyphBitmap(dots, RECT{140, 100, 180, 140}));

  // The clip's outline, a pixel outside it.
  context.SetClipRect(nullptr);
  context.SetPenBrush(nullptr);
  PainterPtr red(NewSolidPainter(0xFF2020E0));
  context.SetFillBrush(red.get());
  // Four bars one pixel thick. The clip's right and bottom edges are excluded, so column 148 and
  // row 114 are the first ones outside, while on the left and top it is column 27 and row 21.
  const RECT edges[] = {{27, 21, 149, 22}, {27, 114, 149, 115}, {27, 21, 28, 115}, {148, 21, 149, 115}};
  for (const RECT& edge : edges)
    EXPECT_TRUE(context.FillRect(&edge));
  return cell;
}

TEST(DrawLook3Test, WritesThumbnailCellsFrameBandsAndImages)
{
  ASSERT_EQ(InitImagingLibrary(), 0);
  Image landscape24 = Photo(PixelFormat::Bgr24, 160, 120);
  Image landscape32 = Photo(PixelFormat::Bgra32, 160, 120);
  Image portrait24 = Photo(PixelFormat::Bgr24, 90, 120);
  Image portrait32 = Photo(PixelFormat::Bgra32, 90, 120);
  Image texture = MakeImage(PixelFormat::Bgr24, 24, 16, [](int x, int y, std::uint8_t* p) {
    // The grain stays within 30 either way, so the channels keep to 25-55, 60-120 and 120-180 and
    // never wrap as bytes.
    const int grain = static_cast<int>(30 * std::sin((x + 3 * std::sin(y / 3.0)) / 1.5));
    p[0] = static_cast<std::uint8_t>(40 + grain / 2);
    p[1] = static_cast<std::uint8_t>(90 + grain);
    p[2] = static_cast<std::uint8_t>(150 + grain);
  });
  Image small = Photo(PixelFormat::Bgr24, 40, 30);
  Image column = Photo(PixelFormat::Bgr24, 1, 30);

  // The sheet below reads four cells from each row, so every row must be given exactly four.
  std::vector<Image> rows[4];
  rows[0].push_back(ThumbnailCell(landscape24, 0xC8C8C8, 0xF0F0F0));
  rows[0].push_back(ThumbnailCell(landscape32, 0xC8C8C8, 0xF0F0F0));
  rows[0].push_back(ThumbnailCell(portrait24, 0xAAAAAA, 0xE9E9E9));
  rows[0].push_back(ThumbnailCell(portrait32, 0xAAAAAA, 0xE9E9E9));
  rows[1].push_back(FrameBand(texture, false, 255));
  rows[1].push_back(FrameBand(texture, false, 127));
  rows[1].push_back(FrameBand(texture, true, 255));
  rows[1].push_back(FrameBand(texture, true, 127));
  rows[2].push_back(Scaled(small, 1.0, 1));
  rows[2].push_back(Scaled(small, 3.5, 0));
  rows[2].push_back(Scaled(small, 3.5, 1));
  rows[2].push_back(Scaled(column, 5.0, 1));
  Image small32 = Photo(PixelFormat::Bgra32, 40, 30);
  rows[3].push_back(Placed(small, DRect{8, 8, 168, 128}, 2, 0));
  rows[3].push_back(Placed(small32, DRect{8, 8, 168, 128}, 1, 0));
  // This destination is centred on (88, 68), the point the world turns about, so the picture turns
  // in place.
  rows[3].push_back(Placed(small, DRect{28, 23, 148, 113}, 1, 30));
  rows[3].push_back(Clipped(small));

  // Every cell has a 4-pixel gap around it: 4 * 180 + 4 = 724 wide and 4 * 140 + 4 = 564 high.
  Image sheet = Uniform(PixelFormat::Bgr24, 4 * (kCellWidth + 4) + 4, 4 * (kCellHeight + 4) + 4, {90, 90, 90});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(sheet), 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const double left = 4 + c * (kCellWidth + 4);
      const double top = 4 + r * (kCellHeight + 4);
      // Whole-pixel corners and the cell's own size keep this a one-to-one copy, so any softness
      // seen in the sheet comes from the drawing under judgement.
      ASSERT_EQ(canvas.DrawImage(rows[r][c], DRect{left, top, left + kCellWidth, top + kCellHeight}, 1, 0, nullptr), 0);
    }
  canvas.DetachImage();

  const std::filesystem::path folder = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "draw3.png").string();
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), sheet, false).GetCode(), 0u);
}

} // namespace
