// Writes look/draw1.png: what the first drawing pieces make, for people to
// open and judge. The test asserts only that the picture was written.
#include "imaging/core/PngFile.h"
#include "imaging/draw/SolidColorBlend.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/KernelWindow.h"

#include "../ImagingTestSupport.h"
#include "DrawRenderSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using draw_test::PainterPtr;
using draw_test::PathPtr;

constexpr int kWidth = 760;
constexpr int kHeight = 820;

void Translate(std::vector<DPoint>& points, double dx, double dy)
{
  for (DPoint& p : points)
    p = DPoint{p.x + dx, p.y + dy};
}

// Row 1: aliased fills, both rules.
void DrawFills(Image& canvas)
{
  // The triangle fills the same under either rule. The star's outline crosses itself and winds
  // twice round its middle, so rule 0 fills the middle and rule 1 leaves it open.
  for (int rule = 0; rule < 2; ++rule) {
    std::vector<DPoint> triangle = {{10, 10}, {90, 90}, {10, 90}};
    Translate(triangle, rule * 250, 0);
    draw_test::FillAliased(canvas, triangle, rule, 0xFF3050D0);
    draw_test::FillAliased(canvas, draw_test::Star(160 + rule * 250, 50, 45), rule, 0xFF206020);
  }
}

// Row 1, right: hairlines at several slopes.
void DrawFan(Image& canvas)
{
  PathPtr fan(NewPath());
  for (int i = 0; i < 24; ++i) {
    const double a = i * M_PI / 12 + 0.05;
    fan->MoveTo({640, 50}, nullptr);
    fan->LineTo({640 + 45 * std::cos(a), 50 + 45 * std::sin(a)}, nullptr);
  }
  draw_test::DrawHairlines(canvas, fan.get(), nullptr, 0xFF000000);
}

// Row 2: curves, arcs and rounded rectangles, plain and dashed.
void DrawCurves(Image& canvas)
{
  for (int dashed = 0; dashed < 2; ++dashed) {
    const double dy = 110 + dashed * 110;
    PathPtr path(NewPath());
    path->MoveTo({10, dy + 90}, nullptr);
    path->CubicTo({40, dy - 40}, {120, dy + 140}, {160, dy + 10}, nullptr);
    path->MoveTo({180, dy + 90}, nullptr);
    path->QuadTo({230, dy - 60}, {300, dy + 90}, nullptr);
    path->MoveTo({320, dy + 50}, nullptr);
    path->ArcTo({40, 25}, 30, true, true, {400, dy + 50}, nullptr);
    path->MoveTo({420, dy + 90}, nullptr);
    // The ends are 80 apart, so radii of 5 cannot reach; a circle through both needs at least 40.
    path->ArcTo({5, 5}, 0, false, true, {500, dy + 90}, nullptr); // radii grown
    PathPtr rounded(NewRoundedRectPath(520, dy, 640, dy + 90, 25, 15));
    // Corner radii of 100 are more than half of the 90 by 90 box, which leaves no room for a
    // straight side between corners.
    PathPtr ellipse(NewRoundedRectPath(660, dy, 750, dy + 90, 100, 100));
    PenState pen;
    const double pattern[4] = {8, 4, 0, 4};
    pen.SetDashes(pattern, 4, 0);
    const PenState* p = dashed ? &pen : nullptr;
    draw_test::DrawHairlines(canvas, path.get(), p, 0xFF800000);
    draw_test::DrawHairlines(canvas, rounded.get(), p, 0xFF000080);
    draw_test::DrawHairlines(canvas, ellipse.get(), p, 0xFF008000);
  }
}

// Row 3: the solid colour blend rows, one band per destination format, five
// alphas over a grey ramp, shown converted to Bgr24.
void DrawBlendBands(Image& canvas)
{
  const std::int32_t formats[5] = {PixelFormat::Grey8, PixelFormat::GreyAlpha16, PixelFormat::Bgr24,
                                   PixelFormat::Bgra32, PixelFormat::PremultipliedBgra32};
  const int alphas[5] = {0, 64, 128, 192, 255};
  for (int f = 0; f < 5; ++f) {
    Image band = imaging_test::MakeImage(formats[f], 140, 100, [&](int x, int, std::uint8_t* p) {
      // Dividing by 139, the last column, runs the ramp over the full range: x = 0 gives 0, x = 70
      // gives 128 and x = 139 gives 255.
      const auto grey = static_cast<std::uint8_t>(x * 255 / 139);
      for (int i = 0; i < 4; ++i)
        p[i] = grey;
      // The loop above put grey in the alpha byte too; it is byte 1 here and byte 3 in the 32-bit
      // formats. With alpha 255, straight and premultiplied pixels can share the same ramp bytes.
      if (formats[f] == PixelFormat::GreyAlpha16)
        p[1] = 255;
      else
        p[3] = 255;
    });
    for (int a = 0; a < 5; ++a) {
      SolidColorBlend blend(static_cast<std::uint32_t>(alphas[a]) << 24 | 0x2080E0);
      const RECT stripe{0, a * 20, 140, a * 20 + 20};
      ASSERT_TRUE(ApplyRowOperationInPlace(blend, band, &stripe, nullptr));
    }
    const RECT to{10 + f * 150, 340, 150 + f * 150, 440};
    ASSERT_TRUE(CopyImageRect(canvas, &to, band, nullptr));
  }
}

// Row 4: an image brush with each edge mode, rotated 30 degrees and scaled
// 1.5, at opacity 255 and 128.
void DrawBrushes(Image& canvas)
{
  Image texture = imaging_test::MakeImage(PixelFormat::Bgr24, 24, 16, [](int x, int y, std::uint8_t* p) {
    // A black frame marks where each copy of the texture ends. Inside it blue grows with x and
    // green with y, so a mirrored copy can be told from a repeated one.
    const bool border = x == 0 || y == 0 || x == 23 || y == 15;
    p[0] = border ? 0 : static_cast<std::uint8_t>(x * 10);
    p[1] = border ? 0 : static_cast<std::uint8_t>(y * 15);
    p[2] = border ? 0 : 200;
  });
  for (int opacity = 0; opacity < 2; ++opacity)
    for (int mode = 0; mode < 4; ++mode) {
      const RECT rect{10 + mode * 185, 460 + opacity * 120, 180 + mode * 185, 570 + opacity * 120};
      SamplingOptions options;
      options.edgeMode = mode;
      options.background = 0xFFC0C0C0;
      Matrix3 m;
      MatrixSetIdentity(&m);
      // The scale is uniform and could change places with the rotation. The translation could not,
      // since turning it as well would carry the texture's origin away from its rectangle.
      MatrixScale(&m, 1.5, 1.5);
      MatrixRotate(&m, M_PI / 6);
      MatrixTranslate(&m, rect.left + 60, rect.top + 30);
      PainterPtr painter(NewImagePainter(texture, false, &m, &options));
      ASSERT_TRUE(painter);
      painter->SetOpacity(opacity ? 128 : 255);
      ASSERT_TRUE(painter->Begin(draw_test::WholeImage(canvas)));
      draw_test::FillRect(*painter, rect);
      painter->End();
    }
}

// Row 5: a solid fill through the mask brush (a radial grey ramp).
void DrawMasked(Image& canvas)
{
  Image mask = imaging_test::MakeImage(PixelFormat::Grey8, 100, 100, [](int x, int y, std::uint8_t* p) {
    const double r = std::hypot(x - 50, y - 50);
    // Falls by 5 for each pixel from the centre and reaches 0 at radius 51. The clamp must come
    // before the cast: a corner at radius 70.7 gives about -98, which an unsigned byte cannot
    // hold.
    p[0] = static_cast<std::uint8_t>(std::clamp(255 - r * 5, 0.0, 255.0));
  });
  PainterPtr painter(NewSolidPainter(0xFFB04010));
  Matrix3 place;
  MatrixSetIdentity(&place);
  MatrixTranslate(&place, 10, 710);
  ASSERT_EQ(painter->SetMaskImage(mask, false, &place, nullptr), 0);
  ASSERT_TRUE(painter->Begin(draw_test::WholeImage(canvas)));
  draw_test::FillRect(*painter, RECT{10, 710, 110, 810});
  painter->End();
}

TEST(DrawLookTest, WritesDraw1)
{
  Image canvas = imaging_test::Uniform(PixelFormat::Bgr24, kWidth, kHeight, {255, 255, 255});
  // A fatal assertion in one of these helpers returns from that helper only, so the remaining rows
  // are still drawn and the picture is still saved, though the test fails.
  DrawFills(canvas);
  DrawFan(canvas);
  DrawCurves(canvas);
  DrawBlendBands(canvas);
  DrawBrushes(canvas);
  DrawMasked(canvas);

  const std::filesystem::path folder = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "draw1.png").string();
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), canvas, false).GetCode(), 0u);
  EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
