#include "imaging/core/ColorSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

struct Triple {
  int a, b, c;
};

// The six corners of the colour circle, in hue order.
constexpr std::array<Rgb, 6> kCorners = {
    {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}}};

Triple Hls(const Rgb& c)
{
  Triple t{};
  RgbToHls(c.r, c.g, c.b, t.a, t.b, t.c);
  return t;
}

Triple Hls16(const Rgb& c)
{
  Triple t{};
  RgbToHls16(c.r, c.g, c.b, t.a, t.b, t.c);
  return t;
}

Triple Hcl(const Rgb& c)
{
  Triple t{};
  RgbToHueChromaLuma(c.r, c.g, c.b, t.a, t.b, t.c);
  return t;
}

Rgb FromHls16(int h, int s, int l)
{
  std::uint8_t r, g, b;
  HlsToRgb16(h, s, l, r, g, b);
  return {r, g, b};
}

Rgb FromHcl(int h, int c, int y)
{
  std::uint8_t r, g, b;
  HueChromaLumaToRgb(h, c, y, r, g, b);
  return {r, g, b};
}

void ExpectRgb(const Rgb& actual, const Rgb& expected)
{
  EXPECT_EQ(actual.r, expected.r);
  EXPECT_EQ(actual.g, expected.g);
  EXPECT_EQ(actual.b, expected.b);
}

// Walks the edges of the RGB cube once around the colour circle, red to
// magenta and back towards red, one byte step at a time.
std::vector<Rgb> CubeEdgeWalk()
{
  std::vector<Rgb> walk;
  for (int i = 0; i < 255; ++i)
    walk.push_back({255, i, 0});
  for (int i = 255; i > 0; --i)
    walk.push_back({i, 255, 0});
  for (int i = 0; i < 255; ++i)
    walk.push_back({0, 255, i});
  for (int i = 255; i > 0; --i)
    walk.push_back({0, i, 255});
  for (int i = 0; i < 255; ++i)
    walk.push_back({i, 0, 255});
  for (int i = 255; i > 0; --i)
    walk.push_back({255, 0, i});
  return walk;
}

} // namespace

TEST(ColorSpaceTest, RgbToHlsBytes)
{
  struct Case {
    Rgb in;
    Triple hsl;
  };
  const Case cases[] = {
      {{255, 0, 0}, {0, 255, 128}},
      {{0, 255, 0}, {85, 255, 128}},
      {{0, 0, 255}, {170, 255, 128}},
      {{128, 128, 128}, {0, 0, 128}},
      {{0, 0, 0}, {0, 0, 0}},
      {{255, 255, 255}, {0, 0, 255}},
      // Lightness byte 128 from a sum of 256 still takes the dark-half
      // divisor, which the x16 form does not (see below).
      {{255, 1, 1}, {0, 253, 128}},
      // Just short of red the wrap makes hue 255, the other name of red.
      {{255, 0, 1}, {255, 255, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.r << "," << c.in.g << "," << c.in.b);
    const Triple t = Hls(c.in);
    EXPECT_EQ(t.a, c.hsl.a);
    EXPECT_EQ(t.b, c.hsl.b);
    EXPECT_EQ(t.c, c.hsl.c);
  }
}

TEST(ColorSpaceTest, RgbToHls16Values)
{
  const Triple white = Hls16({255, 255, 255});
  EXPECT_EQ(white.a, 0);
  EXPECT_EQ(white.b, 0);
  EXPECT_EQ(white.c, 4080);

  const Triple nearRed = Hls16({255, 1, 1});
  EXPECT_EQ(nearRed.b, 4080); // light half: 4064 * 4080 / (8160 - 4096)
  EXPECT_EQ(nearRed.c, 2048);

  // Between magenta and red the HLS hue has its own scaling: one unit below
  // the hue-chroma-luma model's 4078 here.
  EXPECT_EQ(Hls16({255, 0, 1}).a, 4077);
  EXPECT_EQ(Hcl({255, 0, 1}).a, 4078);

  for (std::size_t i = 0; i < kCorners.size(); ++i) {
    const Triple t = Hls16(kCorners[i]);
    EXPECT_EQ(t.a, static_cast<int>(i) * 680) << i;
    EXPECT_EQ(t.b, 4080) << i;
    EXPECT_EQ(t.c, 2040) << i;
  }
}

TEST(ColorSpaceTest, HlsToRgb16Values)
{
  for (std::size_t i = 0; i < kCorners.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectRgb(FromHls16(static_cast<int>(i) * 680, 4080, 2040), kCorners[i]);
  }
  // 4080 is red once more.
  ExpectRgb(FromHls16(4080, 4080, 2040), {255, 0, 0});

  // Halfway along a rising and a falling ramp, in the dark and the light half.
  ExpectRgb(FromHls16(340, 2040, 1000), {94, 63, 31});     // m1 500, m2 1500
  ExpectRgb(FromHls16(2380, 2500, 2000), {48, 125, 202});  // m1 775, m2 3225
  ExpectRgb(FromHls16(2380, 3000, 3000), {138, 188, 237}); // m1 2205, m2 3795

  // Without saturation the lightness alone is rounded, halves up.
  ExpectRgb(FromHls16(1234, 0, 1000), {63, 63, 63});
  ExpectRgb(FromHls16(1234, 0, 999), {62, 62, 62});

  // Black and white carry no hue or saturation.
  for (int h : {0, 700, 2100, 3999}) {
    for (int s : {1, 2040, 4080}) {
      ExpectRgb(FromHls16(h, s, 0), {0, 0, 0});
      ExpectRgb(FromHls16(h, s, 4080), {255, 255, 255});
    }
  }
}

TEST(ColorSpaceTest, RgbToHueChromaLumaValues)
{
  const Triple grey = Hcl({10, 10, 10});
  EXPECT_EQ(grey.a, -1);
  EXPECT_EQ(grey.b, 0);
  EXPECT_EQ(grey.c, 160);

  const Triple red = Hcl({255, 0, 0});
  EXPECT_EQ(red.a, 0);
  EXPECT_EQ(red.b, 4080);
  EXPECT_EQ(red.c, 1224);

  const Triple yellow = Hcl({255, 255, 0});
  EXPECT_EQ(yellow.a, 680);
  EXPECT_EQ(yellow.c, 3631); // (0.30 + 0.59) * 4080, truncated

  const Triple dim = Hcl({100, 40, 70}); // red largest, blue above green
  EXPECT_EQ(dim.a, 3400 + 680 / 2);
  EXPECT_EQ(dim.b, 960);
}

TEST(ColorSpaceTest, HueChromaLumaToRgbValues)
{
  // The pure colour's own luma gives the pure colour back.
  ExpectRgb(FromHcl(0, 4080, 1224), {255, 0, 0});
  // Below it, scaled toward black.
  ExpectRgb(FromHcl(0, 4080, 612), {128, 0, 0});
  // Above it, lifted and pulled toward grey until it fits the cube.
  ExpectRgb(FromHcl(0, 4080, 2040), {255, 73, 73});
  ExpectRgb(FromHcl(0, 4080, 4080), {255, 255, 255});

  // No hue or no chroma: the grey of that luma.
  ExpectRgb(FromHcl(-1, 4080, 1000), {63, 63, 63});
  ExpectRgb(FromHcl(1360, 0, 999), {62, 62, 62});
  // A hue past the circle carries no colour either, whatever the luma.
  ExpectRgb(FromHcl(4080, 4080, 2040), {128, 128, 128});
}

TEST(ColorSpaceTest, GreysSurviveEveryRoundTrip)
{
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    const Rgb grey{v, v, v};

    const Triple hls = Hls(grey);
    EXPECT_EQ(hls.a, 0);
    EXPECT_EQ(hls.b, 0);
    EXPECT_EQ(hls.c, v);

    const Triple hls16 = Hls16(grey);
    EXPECT_EQ(hls16.b, 0);
    EXPECT_EQ(hls16.c, v * 16);
    ExpectRgb(FromHls16(hls16.a, hls16.b, hls16.c), grey);

    const Triple hcl = Hcl(grey);
    EXPECT_EQ(hcl.a, -1);
    EXPECT_EQ(hcl.c, v * 16);
    ExpectRgb(FromHcl(hcl.a, hcl.b, hcl.c), grey);
  }
}

TEST(ColorSpaceTest, HueClimbsOnceAroundTheCircle)
{
  int lastHls = -1;
  int lastHcl = -1;
  int lastByte = 0;
  for (const Rgb& c : CubeEdgeWalk()) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    const int hls = Hls16(c).a;
    const int hcl = Hcl(c).a;
    const int hueByte = Hls(c).a;
    EXPECT_GT(hls, lastHls);
    EXPECT_GT(hcl, lastHcl);
    EXPECT_GE(hueByte, lastByte);
    EXPECT_LE(hcl - hls, 1); // the two models' hues differ by a unit at most
    EXPECT_GE(hcl - hls, 0);
    lastHls = hls;
    lastHcl = hcl;
    lastByte = hueByte;
  }
  EXPECT_LT(lastHls, 4080);
  EXPECT_LT(lastHcl, 4080);
  EXPECT_EQ(lastByte, 255);
}

TEST(ColorSpaceTest, SweepStaysInRangeAndRoundTrips)
{
  using colorspace_detail::X16ToByte;
  int worstHls = 0;
  int worstHcl = 0;
  for (int r = 0; r < 256; r += 3) {
    for (int g = 0; g < 256; g += 3) {
      for (int b = 0; b < 256; b += 3) {
        const Rgb c{r, g, b};
        const Triple hls16 = Hls16(c);
        const Triple hls = Hls(c);
        const Triple hcl = Hcl(c);
        const bool grey = r == g && g == b;

        ASSERT_TRUE(hls16.a >= 0 && hls16.a < 4080 && hls16.b >= 0 && hls16.b <= 4080 && hls16.c >= 0 &&
                    hls16.c <= 4080)
            << r << "," << g << "," << b;
        ASSERT_TRUE(hls.a >= 0 && hls.a <= 255 && hls.b >= 0 && hls.b <= 255 && hls.c >= 0 && hls.c <= 255)
            << r << "," << g << "," << b;
        ASSERT_TRUE((grey ? hcl.a == -1 : hcl.a >= 0 && hcl.a < 4080) && hcl.b >= 0 && hcl.b <= 4080 && hcl.c >= 0 &&
                    hcl.c <= 4080)
            << r << "," << g << "," << b;
        // The byte form rounds the same hue and lightness.
        ASSERT_EQ(hls.a, X16ToByte(hls16.a)) << r << "," << g << "," << b;
        ASSERT_EQ(hls.c, X16ToByte(hls16.c)) << r << "," << g << "," << b;

        const Rgb backHls = FromHls16(hls16.a, hls16.b, hls16.c);
        const Rgb backHcl = FromHcl(hcl.a, hcl.b, hcl.c);
        worstHls = std::max({worstHls, std::abs(backHls.r - r), std::abs(backHls.g - g), std::abs(backHls.b - b)});
        worstHcl = std::max({worstHcl, std::abs(backHcl.r - r), std::abs(backHcl.g - g), std::abs(backHcl.b - b)});
      }
    }
  }
  EXPECT_LE(worstHls, 1);
  EXPECT_LE(worstHcl, 2);
}
