#include "imaging/core/Color.h"

#include "imaging/core/ColorSpace.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr RGBQUAD Rgb(int r, int g, int b) noexcept
{
  return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0};
}

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

Rgba Read(const Color& c, int count = 0, const RGBQUAD* palette = nullptr)
{
  Rgba out{-1, -1, -1, -1};
  EXPECT_TRUE(c.GetRgbaInts(&out.r, &out.g, &out.b, &out.a, count, palette).Is(0));
  return out;
}

constexpr RGBQUAD kFour[4] = {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(255, 255, 255)};

} // namespace

TEST(Color, UnsetColourCannotBeRead)
{
  Color c;
  BYTE r = 7, g = 7, b = 7, a = 7;
  ErrorResult result = c.GetRgba(&r, &g, &b, &a);
  EXPECT_EQ(result.GetCode(), 101u);
  EXPECT_EQ(r + g + b + a, 28); // outputs untouched
  EXPECT_EQ(c.GetR(), -1);      // consumed: nothing is thrown
  EXPECT_EQ(c.GetA(4, kFour), -1);

  int index = 9;
  EXPECT_EQ(c.GetIndex(&index).GetCode(), 101u);
  EXPECT_EQ(c.GetIndex(&index, 4, kFour).GetCode(), 101u);
  EXPECT_EQ(index, 9);
  BYTE grey[2] = {7, 7};
  EXPECT_EQ(c.StoreGreyAlpha(grey).GetCode(), 101u);
  EXPECT_EQ(grey[0], 7);

  // Dropping such a result unasked is a loud failure, also when it comes
  // through a getter that looked at the core getter's result itself.
  EXPECT_THROW(c.GetRgba(&r, &g, &b, &a), CBException);
  EXPECT_THROW(c.StoreBgr(grey), CBException);
  EXPECT_THROW(c.StoreIndex(grey), CBException);
  EXPECT_THROW(c.GetGrey(&index), CBException);
}

TEST(Color, EverySetterReachesTheSameComponents)
{
  const BYTE bgr[3] = {30, 20, 10};
  const BYTE bgra[4] = {30, 20, 10, 40};
  const BYTE grey = 100;
  const BYTE greyAlpha[2] = {100, 50};
  struct Case {
    const char* name;
    std::function<void(Color&)> set;
    Rgba expected;
  } cases[] = {
      {"SetBgrBytes", [&](Color& c) { c.SetBgrBytes(bgr); }, {10, 20, 30, 255}},
      {"SetBgrPixel", [&](Color& c) { c.SetBgrPixel(bgr); }, {10, 20, 30, 255}},
      {"SetColorRef", [](Color& c) { c.SetColorRef(RGB(10, 20, 30)); }, {10, 20, 30, 255}},
      {"SetRgb", [](Color& c) { c.SetRgb(10, 20, 30); }, {10, 20, 30, 255}},
      {"SetBgraBytes", [&](Color& c) { c.SetBgraBytes(bgra); }, {10, 20, 30, 40}},
      {"SetPacked", [](Color& c) { c.SetPacked(0x281E140A); }, {10, 20, 30, 40}},
      {"SetBgraPixel", [&](Color& c) { c.SetBgraPixel(bgra); }, {10, 20, 30, 40}},
      {"SetRgba", [](Color& c) { c.SetRgba(10, 20, 30, 40); }, {10, 20, 30, 40}},
      {"SetGreyByte", [&](Color& c) { c.SetGreyByte(&grey); }, {100, 100, 100, 255}},
      {"SetGrey", [](Color& c) { c.SetGrey(100); }, {100, 100, 100, 255}},
      {"SetGreyAlphaBytes", [&](Color& c) { c.SetGreyAlphaBytes(greyAlpha); }, {100, 100, 100, 50}},
      {"SetGreyAlphaPixel", [&](Color& c) { c.SetGreyAlphaPixel(greyAlpha); }, {100, 100, 100, 50}},
      {"SetGreyAlpha", [](Color& c) { c.SetGreyAlpha(100, 50); }, {100, 100, 100, 50}},
      {"SetAlpha after SetRgb",
       [](Color& c) {
         c.SetRgb(10, 20, 30);
         c.SetAlpha(7);
       },
       {10, 20, 30, 7}},
      {"Color(COLORREF)", [](Color& c) { c = Color(RGB(10, 20, 30)); }, {10, 20, 30, 255}},
      {"Color(RGBA)", [](Color& c) { c = Color(10, 20, 30, 40); }, {10, 20, 30, 40}},
  };
  for (const Case& k : cases) {
    Color c;
    k.set(c);
    EXPECT_EQ(Read(c), k.expected) << k.name;
  }
}

TEST(Color, EveryGetterLaysOutTheSameColour)
{
  Color c;
  c.SetRgba(10, 20, 30, 40);

  COLORREF ref = 0;
  ASSERT_TRUE(c.GetColorRef(&ref).Is(0));
  EXPECT_EQ(ref, 30u * 65536 + 20 * 256 + 10);
  std::uint32_t packed = 0;
  ASSERT_TRUE(c.GetPacked(&packed).Is(0));
  EXPECT_EQ(packed, 0x281E140Au);
  c.SetRgb(10, 20, 30);
  ASSERT_TRUE(c.GetPacked(&packed).Is(0));
  EXPECT_EQ(packed, 0xFF000000u | (30u * 65536 + 20 * 256 + 10));
  c.SetAlpha(40);

  BYTE bgr[3] = {};
  ASSERT_TRUE(c.StoreBgr(bgr).Is(0));
  EXPECT_EQ(bgr[0], 30);
  EXPECT_EQ(bgr[1], 20);
  EXPECT_EQ(bgr[2], 10);
  BYTE bgra[4] = {};
  ASSERT_TRUE(c.StoreBgra(bgra).Is(0));
  EXPECT_EQ(bgra[0], 30);
  EXPECT_EQ(bgra[3], 40);
  BYTE r = 0, g = 0, b = 0;
  ASSERT_TRUE(c.GetRgbBytes(&r, &g, &b).Is(0));
  EXPECT_EQ(r * 10000 + g * 100 + b, 102030);
  int ri = 0, gi = 0, bi = 0;
  ASSERT_TRUE(c.GetRgbInts(&ri, &gi, &bi).Is(0));
  EXPECT_EQ(ri * 10000 + gi * 100 + bi, 102030);
  EXPECT_EQ(c.GetR(), 10);
  EXPECT_EQ(c.GetG(), 20);
  EXPECT_EQ(c.GetB(), 30);
  EXPECT_EQ(c.GetA(), 40);

  // Components are kept as given; readers see their low bytes.
  c.SetRgba(300, -1, 256, 511);
  EXPECT_EQ(Read(c), (Rgba{44, 255, 0, 255}));
}

TEST(Color, GreyIsTheWeightedSumOfTheStoredComponents)
{
  Color c;
  c.SetGrey(100);
  BYTE grey = 0, alpha = 0;
  ASSERT_TRUE(c.GetGreyAlpha(&grey, &alpha).Is(0));
  EXPECT_EQ(grey, 100); // (77 + 151 + 28) * 100 >> 8
  EXPECT_EQ(alpha, 255);

  c.SetRgba(32, 64, 255, 9);
  int gi = 0, ai = 0;
  ASSERT_TRUE(c.GetGreyAlphaInts(&gi, &ai).Is(0));
  EXPECT_EQ(gi, 75);
  EXPECT_EQ(ai, 9);
  BYTE two[2] = {};
  ASSERT_TRUE(c.StoreGreyAlpha(two).Is(0));
  EXPECT_EQ(two[0], 75);
  EXPECT_EQ(two[1], 9);
  ASSERT_TRUE(c.StoreGrey(&grey).Is(0));
  EXPECT_EQ(grey, 75);
  ASSERT_TRUE(c.GetGrey(&gi).Is(0));
  EXPECT_EQ(gi, 75);
}

TEST(Color, WithAPaletteTheColourSnapsToTheNearestEntry)
{
  Color c(200, 30, 20, 128, 4, kFour);
  EXPECT_EQ(Read(c), (Rgba{255, 0, 0, 128})); // no palette needed to read it back
  int index = -1, alpha = -1;
  ASSERT_TRUE(c.GetIndexAlpha(&index, &alpha).Is(0));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(alpha, 128);

  Color ref(RGB(10, 10, 240), 4, kFour);
  EXPECT_EQ(Read(ref), (Rgba{0, 0, 255, 255}));

  // Without a palette the colour is kept; with one, reading finds the nearest.
  Color plain;
  plain.SetRgb(240, 240, 250);
  EXPECT_EQ(Read(plain, 4, kFour), (Rgba{255, 255, 255, 255}));
  BYTE stored = 0;
  ASSERT_TRUE(plain.StoreIndex(&stored, 4, kFour).Is(0));
  EXPECT_EQ(stored, 3);
  EXPECT_EQ(plain.GetIndex(&index).GetCode(), 101u); // no index, no palette

  // A palette of no entries is no palette: nothing to snap to.
  Color none(12, 34, 56, 255, 0, kFour);
  EXPECT_EQ(Read(none), (Rgba{12, 34, 56, 255}));
  EXPECT_EQ(none.GetIndex(&index).GetCode(), 101u);
}

TEST(Color, IndexOutsideThePaletteHoldsNoColour)
{
  Color c;
  c.SetIndexAlpha(5, 128, 4, kFour);
  int index = -1;
  ASSERT_TRUE(c.GetIndex(&index).Is(0));
  EXPECT_EQ(index, 5);
  BYTE r = 0;
  EXPECT_EQ(c.GetRgba(&r, nullptr, nullptr, nullptr, 4, kFour).GetCode(), 101u);
  EXPECT_EQ(c.GetR(), -1);
  BYTE grey = 0;
  EXPECT_EQ(c.StoreGrey(&grey).GetCode(), 101u);
  BYTE indexByte = 0, alphaByte = 0;
  ASSERT_TRUE(c.GetIndexAlphaBytes(&indexByte, &alphaByte).Is(0));
  EXPECT_EQ(indexByte, 5);
  EXPECT_EQ(alphaByte, 128);

  // Inside the palette the entry gives the colour.
  c.SetIndex(2, 4, kFour);
  EXPECT_EQ(Read(c), (Rgba{0, 0, 255, 255}));
  // An index set without a palette is read through the palette given later.
  Color later;
  later.SetIndex(1);
  EXPECT_EQ(Read(later, 4, kFour), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(later.GetR(), -1); // and not without one
}

TEST(Color, RememberedIndexWinsOverAnEqualEarlierEntry)
{
  const RGBQUAD palette[4] = {Rgb(0, 0, 0), Rgb(9, 99, 199), Rgb(9, 99, 199), Rgb(255, 255, 255)};
  Color c;
  c.SetIndexAlpha(2, 77, 4, palette);
  int index = -1, alpha = -1;
  ASSERT_TRUE(c.GetIndexAlpha(&index, &alpha, 4, palette).Is(0));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(alpha, 77);

  // Set by colour, the search gives the first of the equal entries.
  c.SetRgb(9, 99, 199, 4, palette);
  ASSERT_TRUE(c.GetIndex(&index, 4, palette).Is(0));
  EXPECT_EQ(index, 1);

  // Against another palette where the remembered entry no longer matches,
  // the nearest entry is answered and the remembered index is kept.
  c.SetIndex(2, 4, palette);
  const RGBQUAD shifted[3] = {Rgb(9, 99, 199), Rgb(0, 0, 0), Rgb(1, 1, 1)};
  ASSERT_TRUE(c.GetIndex(&index, 3, shifted).Is(0));
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(c.GetIndex(&index).Is(0));
  EXPECT_EQ(index, 2);
}

TEST(Color, SimilarityEarlyAnswers)
{
  Color unset;
  Color red(255, 0, 0, 255);
  for (int mode = 0; mode <= 7; ++mode) {
    EXPECT_EQ(red.IsSimilar(mode, 200, unset), mode != 4) << mode; // before the set test
    if (mode != 0) {
      EXPECT_FALSE(red.IsSimilar(mode, 199, unset)) << mode;
    }
  }

  Color clearA(10, 20, 30, 0), clearB(200, 100, 0, 0);
  for (int mode = 0; mode <= 7; ++mode)
    EXPECT_TRUE(clearA.IsSimilar(mode, 0, clearB)) << mode;

  // One transparent colour: only mode 5 compares (alphas 0 and 10).
  Color faint(10, 20, 30, 10);
  EXPECT_FALSE(clearA.IsSimilar(1, 150, faint));
  EXPECT_FALSE(clearA.IsSimilar(4, 200, faint));
  EXPECT_TRUE(clearA.IsSimilar(5, 8, faint));   // e = 8 * 255 / 200 = 10
  EXPECT_FALSE(clearA.IsSimilar(5, 7, faint));  // e = 8
  EXPECT_FALSE(faint.IsSimilar(7, 150, faint)); // no such mode
}

TEST(Color, SimilarityModes)
{
  // Mode 1: each component within t * 255 / 200 (t 40 -> 51).
  Color base(100, 100, 100, 255);
  EXPECT_TRUE(base.IsSimilar(1, 40, Color(151, 49, 100, 255)));
  EXPECT_FALSE(base.IsSimilar(1, 40, Color(152, 100, 100, 255)));
  EXPECT_FALSE(base.IsSimilar(1, 40, Color(100, 100, 48, 255)));

  // Mode 3: luminance 30 R + 59 G + 11 B within t * 255 / 2 (t 10 -> 1275).
  EXPECT_TRUE(base.IsSimilar(3, 10, Color(100, 121, 100, 255)));  // 59 * 21 = 1239
  EXPECT_FALSE(base.IsSimilar(3, 10, Color(100, 122, 100, 255))); // 59 * 22 = 1298

  // Mode 4: both opaque is enough, whatever the colours.
  EXPECT_TRUE(base.IsSimilar(4, 0, Color(0, 255, 0, 1)));

  // Mode 5: alphas within e.
  EXPECT_TRUE(base.IsSimilar(5, 40, Color(0, 0, 0, 204)));
  EXPECT_FALSE(base.IsSimilar(5, 40, Color(0, 0, 0, 203)));

  // Hues either side of red: close the short way round the circle, but far
  // apart without wrap-around.
  Color bluishRed(255, 0, 20, 255), yellowishRed(255, 20, 0, 255);
  int h1, s1, l1, h2, s2, l2;
  RgbToHls(255, 0, 20, h1, s1, l1);
  RgbToHls(255, 20, 0, h2, s2, l2);
  ASSERT_GT(h1, 240);
  ASSERT_LT(h2, 10);
  ASSERT_EQ(s1, s2);
  EXPECT_TRUE(bluishRed.IsSimilar(2, 20, yellowishRed));
  EXPECT_TRUE(yellowishRed.IsSimilar(2, 20, bluishRed));
  EXPECT_FALSE(bluishRed.IsSimilar(6, 20, yellowishRed));
  EXPECT_FALSE(bluishRed.IsSimilar(2, 20, Color(0, 255, 0, 255))); // green: a third of the circle away
  // Mode 6: other hue minus this hue within e.
  EXPECT_TRUE(yellowishRed.IsSimilar(6, 10, Color(255, 40, 0, 255)));
  EXPECT_FALSE(yellowishRed.IsSimilar(6, 10, Color(255, 200, 0, 255)));
  // Mode 2 also weighs saturation: a pale red has red's hue but not its saturation.
  EXPECT_FALSE(Color(255, 0, 0, 255).IsSimilar(2, 20, Color(200, 150, 150, 255)));
  EXPECT_TRUE(Color(255, 0, 0, 255).IsSimilar(6, 20, Color(200, 150, 150, 255)));
}

TEST(Color, FastSimilarityUsesTheChosenModeAndIgnoresTheSetFlags)
{
  Color a(100, 100, 100, 255);
  Color b(100, 100, 100, 150);            // same colour, alpha apart by 105
  EXPECT_TRUE(a.IsSimilarFast(5, 40, b)); // default predicate: components (mode 1)
  a.SetSimilarityMode(5);
  EXPECT_FALSE(a.IsSimilarFast(1, 40, b)); // alpha, although mode 1 is passed
  EXPECT_TRUE(a.IsSimilarFast(1, 90, b));  // e = 114
  a.SetSimilarityMode(9);                  // ignored
  EXPECT_FALSE(a.IsSimilarFast(1, 40, b));
  EXPECT_TRUE(a.IsSimilarFast(0, 0, b));
  EXPECT_TRUE(a.IsSimilarFast(1, 200, b));

  // Assign copies the colour but keeps the predicate.
  Color c(0, 0, 0, 255);
  c.SetSimilarityMode(5);
  c.Assign(Color(100, 100, 100, 255));
  EXPECT_FALSE(c.IsSimilarFast(1, 40, b));
  EXPECT_EQ(Read(c), (Rgba{100, 100, 100, 255}));

  // No set test: an index-only colour is compared by its fields.
  Color indexOnly;
  indexOnly.SetIndexAlpha(9, 255);
  Color other(0, 0, 0, 255);
  other.SetSimilarityMode(4);
  EXPECT_FALSE(other.IsSimilar(4, 0, indexOnly));
  EXPECT_TRUE(other.IsSimilarFast(4, 0, indexOnly));
}
