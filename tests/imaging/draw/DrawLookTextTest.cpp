// look/draw3-text.png: text as the drawing engine draws it with the pinned
// face, for the developers to judge beside the golden pictures: outlines and
// glyph bitmaps at several sizes, text along a circle rigid and bent, text
// along a straight guide beside the plain text, and text cut by a clip.
#include "imaging/core/PngFile.h"

#include "../ImagingTestSupport.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using draw_test::CircleGuide;
using draw_test::FreeTypeFontFace;
using draw_test::OpenDejaVuSans;
using draw_test::StraightGuide;

constexpr int kWidth = 720;
constexpr int kHeight = 420;
constexpr std::uint32_t kInk = 0xFF3A2A1E;
constexpr std::uint32_t kCaption = 0xFF707070;
constexpr std::uint32_t kGuideColor = 0xFFD8C8B0;

class Sheet {
public:
  Sheet()
  {
    image_ = imaging_test::Uniform(PixelFormat::Bgr24, kWidth, kHeight, {255, 255, 255});
    EXPECT_EQ(context_.AttachImage(image_), 0);
    context_.SetPenBrush(nullptr);
  }

  Image& GetImage() { return image_; }
  ImageDrawContext& GetContext() { return context_; }

  // Text from the text position; bitmaps when asked and the sink can.
  void Text(const std::shared_ptr<FontFace>& face, const char* text, DPoint at, bool bitmaps, std::uint32_t color,
            std::shared_ptr<const PathGuide> guide = nullptr, int mode = 0)
  {
    SpanPainter* fill = NewSolidPainter(color);
    context_.SetFillBrush(fill);
    fill->Release();
    context_.SetFont(face);
    context_.GetTextLayout().position = at;
    context_.SetTextAlongPath(std::move(guide), mode, nullptr);
    bool ignored = false;
    std::int32_t limit = 0;
    context_.GetRasterLimits(&ignored, &limit);
    context_.SetRasterLimits(bitmaps, limit);
    TextCharIterator chars(text);
    EXPECT_TRUE(context_.DrawText(chars)) << text;
  }

  // A thin line of the guide, so that the eye can judge the text on it.
  void Guide(const PathGuide& guide, double from, double to)
  {
    SpanPainter* fill = NewSolidPainter(kGuideColor);
    context_.SetFillBrush(fill);
    fill->Release();
    for (double d = from; d < to; d += 0.5) {
      DPoint p{0, 0};
      DPoint n{0, 0};
      guide.PointAndNormal(d, &p, &n);
      const RECT dot{static_cast<LONG>(p.x), static_cast<LONG>(p.y), static_cast<LONG>(p.x) + 1,
                     static_cast<LONG>(p.y) + 1};
      context_.FillRect(&dot);
    }
  }

  void Frame(const RECT& r, std::uint32_t color)
  {
    SpanPainter* fill = NewSolidPainter(color);
    context_.SetFillBrush(fill);
    fill->Release();
    const RECT sides[] = {{r.left - 1, r.top - 1, r.right + 1, r.top},
                          {r.left - 1, r.bottom, r.right + 1, r.bottom + 1},
                          {r.left - 1, r.top, r.left, r.bottom},
                          {r.right, r.top, r.right + 1, r.bottom}};
    for (const RECT& side : sides)
      context_.FillRect(&side);
  }

private:
  Image image_;
  ImageDrawContext context_{PixelFormat::Bgr24};
};

TEST(DrawLookTextTest, WritesDraw3Text)
{
  std::shared_ptr<FreeTypeFontFace> caption = OpenDejaVuSans(11);
  ASSERT_TRUE(caption);
  Sheet sheet;

  // Outlines and bitmaps side by side at four sizes.
  sheet.Text(caption, "outlines", {16, 20}, false, kCaption);
  sheet.Text(caption, "glyph bitmaps", {370, 20}, false, kCaption);
  double baseline = 28;
  for (double size : {10.0, 14.0, 20.0, 30.0}) {
    std::shared_ptr<FreeTypeFontFace> face = OpenDejaVuSans(size);
    ASSERT_TRUE(face);
    baseline += size * 1.25;
    sheet.Text(face, "Quillix gallery 2026", {16, baseline}, false, kInk);
    sheet.Text(face, "Quillix gallery 2026", {370, baseline}, true, kInk);
  }

  // Along a circle, rigid and bent.
  std::shared_ptr<FreeTypeFontFace> face18 = OpenDejaVuSans(18);
  ASSERT_TRUE(face18);
  const char* const around = "along a circle, glyph by glyph";
  auto rigid = std::make_shared<CircleGuide>(120, 250, 70);
  auto bent = std::make_shared<CircleGuide>(330, 250, 70);
  sheet.Guide(*rigid, 0, 2 * M_PI * 70);
  sheet.Guide(*bent, 0, 2 * M_PI * 70);
  sheet.Text(face18, around, {-125, 0}, false, kInk, rigid, 0);
  sheet.Text(face18, around, {-125, 0}, false, kInk, bent, 1);
  sheet.Text(caption, "rigid", {104, 254}, false, kCaption);
  sheet.Text(caption, "bent", {317, 254}, false, kCaption);

  // A straight guide under the plain text: the three lines should look alike.
  std::shared_ptr<FreeTypeFontFace> face22 = OpenDejaVuSans(22);
  ASSERT_TRUE(face22);
  sheet.Text(caption, "plain, rigid and bent on a straight guide", {450, 175}, false, kCaption);
  sheet.Text(face22, "Straight text", {450, 205}, false, kInk);
  for (int mode : {0, 1}) {
    const double y = 240 + 35 * mode;
    auto line = std::make_shared<StraightGuide>(y);
    sheet.Guide(*line, 450, 700);
    sheet.Text(face22, "Straight text", {450, 0}, false, kInk, line, mode);
  }

  // Cut by a clip rectangle: outlines above, bitmaps below.
  std::shared_ptr<FreeTypeFontFace> face34 = OpenDejaVuSans(34);
  ASSERT_TRUE(face34);
  sheet.Text(caption, "clipped at the frame: outlines, then bitmaps", {16, 345}, false, kCaption);
  const RECT clip{60, 355, 420, 412};
  sheet.Frame(clip, kGuideColor);
  sheet.GetContext().SetClipRect(&clip);
  sheet.Text(face34, "Clipped Quillix", {30, 381}, false, kInk);
  sheet.Text(face34, "Clipped Quillix", {30, 420}, true, kInk);
  sheet.GetContext().SetClipRect(nullptr);

  const std::filesystem::path folder = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "draw3-text.png").string();
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), sheet.GetImage(), false).GetCode(), 0u);
  EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
