/*
 * Checks bevel lighting by building small pictures and height images in code, lighting them
 * through ApplyBevel and comparing the bytes with values worked out by hand or with a second run.
 * Two models are covered, one for the grey formats and one for the colour formats, which differ in
 * their highlight index, their threshold for flat pixels and the parameter that sets their
 * strength. Destinations start with known bytes, so a pixel that should have been skipped can be
 * told from a lit one. The last test runs the plain rows and the SIMD rows on the same input and
 * expects equal bytes.
 */
#include "imaging/pixel/BevelLighting.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

using imaging_test::ByteAt;
using imaging_test::CancelAtCall;
using imaging_test::MakeImage;
using imaging_test::PixelBytes;
using imaging_test::Uniform;

using PF = PixelFormat;

// GoogleTest runs SetUp before each test, so the library's initialisation has to succeed when it
// is repeated. A failed ASSERT here keeps the test body from running.
class BevelLightingTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// --- Images built in code --------------------------------------------------------

// A height image for a width x height source: the value at height-image
// column hx, row hy.
Image Heights(int width, int height, const std::function<int(int hx, int hy)>& value)
{
  // A 5 x 4 source needs a 7 x 6 height image: the two extra columns and rows give pixels on the
  // picture's edge neighbours to take a gradient from. The cast keeps only the low eight bits, so
  // value should stay within 0 to 255 unless wrapping is wanted.
  return MakeImage(PF::Grey8, width + 2, height + 2,
                   [&](int x, int y, std::uint8_t* p) { *p = static_cast<std::uint8_t>(value(x, y)); });
}

Image CopyOf(Image& image)
{
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns an image.
  Image copy;
  EXPECT_EQ(copy.CopyFrom(image).GetCode(), 0u);
  return copy;
}

// Reduces the result to its code: 0 for success, 100 for a cancelled run, 101 for images that do
// not fit together. The arguments that tests seldom need come last here, unlike in ApplyBevel.
std::uint32_t Lit(const BevelParams& params, Image& source, Image& height, Image* mask, Image& destination,
                  int margin = 0, const RECT* rect = nullptr, ProgressContext* progress = nullptr)
{
  return ApplyBevel(progress, params, source, height, mask, destination, margin, rect).GetCode();
}

// The frame command's settings: intensity 25, gloss 60 (bevel frame).
BevelParams FrameParams(int azimuth = 315, int gloss = 60)
{
  // Fields not set here keep their defaults, among them elevation 30 and size 20. The expected
  // bytes in the tests below depend on those too, so a changed default shows up as wrong pixels.
  BevelParams params;
  params.azimuth = azimuth;
  params.intensity = 25;
  params.gloss = gloss;
  return params;
}

double GlossEntry(int gloss, int i)
{
  // The expected table entry, computed apart from the library. For gloss 60 the exponent is 48:
  // entry 225 comes to about 0.52 and rounds to 1, entry 224 to about 0.42 and rounds to 0.
  return std::nearbyint(std::pow(i / 256.0, 0.8 * gloss) * 255.9);
}

// --- Parameters and the gloss tables ---------------------------------------------

TEST_F(BevelLightingTest, DefaultsAreTheDocumentedOnes)
{
  BevelParams params;
  // Two fields are moved off their defaults first, so that SetDefaults has to write them and
  // cannot pass on what the constructor left.
  params.azimuth = 1;
  params.strength = 3;
  params.SetDefaults();
  EXPECT_EQ(params.azimuth, 315);
  EXPECT_EQ(params.elevation, 30);
  EXPECT_EQ(params.highlightColor, 0xFFFFFFu);
  EXPECT_EQ(params.intensity, 50);
  EXPECT_EQ(params.brightness, 0);
  EXPECT_EQ(params.size, 20);
  EXPECT_EQ(params.gloss, 0);
  EXPECT_EQ(params.reserved, 0);
  EXPECT_EQ(params.strength, 1.0);
}

TEST_F(BevelLightingTest, GlossTablesHoldTheirTellingValues)
{
  // With exponent 0 each entry is 255.9 rounded, which is 256. Multiplying by it and shifting
  // right by 8 gives the highlight back unchanged.
  const int* none = GetGlossTable(0);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(none[i], 256) << i; // pow(0, 0) included

  // The entries are taken where the curve leaves 0 and near its top. Entry 255 is (255 / 256) to
  // the 48th, about 0.829, times 255.9, which rounds to 212.
  const int* bevel = GetGlossTable(60);
  EXPECT_EQ(bevel[224], 0);
  EXPECT_EQ(bevel[225], 1);
  EXPECT_EQ(bevel[235], 4);
  EXPECT_EQ(bevel[250], 82);
  EXPECT_EQ(bevel[255], 212);

  // Gloss 100 raises to the 80th power, so the curve is steeper and ends lower: 187 at entry 255
  // against 212 for gloss 60.
  const int* styled = GetGlossTable(100);
  EXPECT_EQ(styled[221], 0);
  EXPECT_EQ(styled[250], 38);
  EXPECT_EQ(styled[255], 187);

  // Out-of-range gloss values share the clamped tables; each value keeps
  // its own table, so asking for another one never changes it.
  EXPECT_EQ(GetGlossTable(-7), none);
  // 250 is held to 100 and -7 to 0. Comparing pointers shows that the very same table is handed
  // out, not an equal copy.
  EXPECT_EQ(GetGlossTable(250), styled);
  EXPECT_NE(GetGlossTable(60), GetGlossTable(100));
  EXPECT_EQ(GetGlossTable(60), bevel);
  // Read again after other tables were asked for: a single shared buffer would by now hold another
  // curve.
  EXPECT_EQ(bevel[250], 82);
}

// Gloss values 10..49 are asked for by no other test, so the threads here
// race for their first use: every table must come out whole and the same.
TEST_F(BevelLightingTest, GlossTablesAreBuiltOnceUnderConcurrentFirstUse)
{
  constexpr int kThreads = 8;
  // The outer vector gets its full size before any thread starts and each thread appends only to
  // its own element, so no lock is needed.
  std::vector<std::vector<const int*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      for (int k = 0; k < 40; ++k) {
        // 7 and 40 have no common factor, so 40 steps take each thread through all 40 gloss values
        // once. The 13 shifts the starting point: thread 0 begins at 10, thread 1 at 23, thread 2
        // at 36, so that different tables are being asked for at the same moment.
        const int gloss = 10 + (k * 7 + t * 13) % 40;
        seen[t].push_back(GetGlossTable(gloss));
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  // The contents are checked only after the joins. A table handed out half built would still look
  // whole by now, but one built twice can show up in the pointer comparison below.
  for (int gloss = 10; gloss < 50; ++gloss) {
    const int* table = GetGlossTable(gloss);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(table[i], GlossEntry(gloss, i)) << "gloss " << gloss << " entry " << i;
  }
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < 40; ++k)
      EXPECT_EQ(seen[t][k], GetGlossTable(10 + (k * 7 + t * 13) % 40));
}

// Two bevels with different gloss at the same time, as the job worker and
// the interface thread may run them: each must light as if it ran alone.
TEST_F(BevelLightingTest, ConcurrentCallsWithDifferentGlossDoNotDisturbEachOther)
{
  const int w = 64, h = 48;
  // The factors keep the gradients inside a byte: 63 x 4 = 252 and 47 x 5 = 235.
  Image source = MakeImage(PF::Bgra32, w, h, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 4);
    p[1] = static_cast<std::uint8_t>(y * 5);
    p[2] = 200;
    p[3] = 255;
  });
  // The squares wrap around 256 many times, which gives slopes of many sizes and directions and so
  // draws on many entries of the gloss table.
  Image height = Heights(w, h, [](int x, int y) { return (x * x + 3 * y * y) % 256; });

  // The pictures are first lit one after the other on this thread; index 0 is gloss 60 and index 1
  // is gloss 100, the order that t % 2 picks from below.
  std::vector<std::vector<std::uint8_t>> expected;
  for (int gloss : {60, 100}) {
    Image destination = CopyOf(source);
    ASSERT_EQ(Lit(FrameParams(315, gloss), source, height, nullptr, destination), 0u);
    expected.push_back(PixelBytes(destination));
  }
  // If both gloss values gave the same picture, a mix-up between threads could not be seen.
  ASSERT_NE(expected[0], expected[1]);

  std::vector<std::thread> threads;
  // One counter for each thread, written by that thread alone and read after the joins.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        // ApplyBevel takes its images by non-const reference, so each thread works on copies of
        // its own. What is left to share is the library's own state, which is what the test is
        // after.
        Image src = CopyOf(source);
        Image hgt = CopyOf(height);
        Image destination = CopyOf(source);
        ApplyBevel(nullptr, FrameParams(315, t % 2 ? 100 : 60), src, hgt, nullptr, destination, 0, nullptr).GetCode();
        if (PixelBytes(destination) != expected[t % 2])
          ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// --- Flat areas -----------------------------------------------------------------

// A constant height makes every pixel flat. Defaults give Lz 127 and half
// vectors with Hz 221 (grey) and 235 (colour).
TEST_F(BevelLightingTest, FlatAreasTakeTheConstantShading)
{
  // Only height differences count, so the level of 90 itself has no effect on the result.
  Image height = Heights(6, 5, [](int, int) { return 90; });

  // Grey, intensity 25 (hl 255), gloss 100: table[221] = 0, so the value is
  // (src x ((255 x 127) >> 8)) >> 8 = (src x 126) >> 8.
  {
    Image source =
        MakeImage(PF::Grey8, 6, 5, [](int x, int y, std::uint8_t* p) { *p = static_cast<std::uint8_t>(40 * x + y); });
    Image destination = CopyOf(source);
    ASSERT_EQ(Lit(FrameParams(315, 100), source, height, nullptr, destination), 0u);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(ByteAt(destination, x, y), ((40 * x + y) * 126) >> 8) << x << "," << y;
  }
  // Colour, gloss 60: table[235] = 4, so v = ((255 x 4) >> 8) + ((src x 255) >> 8).
  {
    Image source = Uniform(PF::Bgr24, 6, 5, {200, 100, 50});
    // For blue, (255 x 4) >> 8 = 3 and (200 x 255) >> 8 = 199, together 202. Each term is shifted
    // on its own before the sum, so both roundings go downwards.
    Image destination = CopyOf(source);
    ASSERT_EQ(Lit(FrameParams(315, 60), source, height, nullptr, destination), 0u);
    EXPECT_EQ(ByteAt(destination, 3, 2, 0), 202);
    EXPECT_EQ(ByteAt(destination, 3, 2, 1), 102);
    EXPECT_EQ(ByteAt(destination, 3, 2, 2), 52);
  }
  // The highlight colour tints each channel by its own byte.
  {
    BevelParams params = FrameParams(315, 60);
    // The colour holds red in its low byte while the pixel starts with blue, so channel 0 goes
    // with the 128. Blue becomes 2 + 100 = 102 and red 1 + 12 = 13; green has no light and falls
    // to 0.
    params.highlightColor = 0x00800040; // R 64, G 0, B 128
    Image source = Uniform(PF::Bgr24, 6, 5, {200, 100, 50});
    Image destination = CopyOf(source);
    ASSERT_EQ(Lit(params, source, height, nullptr, destination), 0u);
    EXPECT_EQ(ByteAt(destination, 0, 0, 0), ((128 * 4) >> 8) + ((200 * 128) >> 8));
    EXPECT_EQ(ByteAt(destination, 0, 0, 1), 0);
    EXPECT_EQ(ByteAt(destination, 0, 0, 2), ((64 * 4) >> 8) + ((50 * 64) >> 8));
  }
}

// Gloss 0 makes the specular term the whole highlight, which saturates white
// light to 255 even on a black picture.
TEST_F(BevelLightingTest, GlossZeroSaturatesWhiteHighlights)
{
  Image height = Heights(4, 3, [](int, int) { return 0; });
  Image grey = Uniform(PF::Grey8, 4, 3, {0});
  Image greyOut = CopyOf(grey);
  // The table entry of 256 leaves the highlight at 518, well past a byte. It has to be clamped to
  // 255; cut to eight bits it would come out as 6.
  BevelParams params; // intensity 50: hl 518
  ASSERT_EQ(Lit(params, grey, height, nullptr, greyOut), 0u);
  EXPECT_EQ(ByteAt(greyOut, 1, 1), 255);

  Image colour = Uniform(PF::Bgr24, 4, 3, {0, 0, 0});
  Image colourOut = CopyOf(colour);
  params.highlightColor = 0x000000FF; // red light: the red byte saturates alone
  ASSERT_EQ(Lit(params, colour, height, nullptr, colourOut), 0u);
  EXPECT_EQ(ByteAt(colourOut, 2, 1, 2), 255);
  EXPECT_EQ(ByteAt(colourOut, 2, 1, 1), 0);
  EXPECT_EQ(ByteAt(colourOut, 2, 1, 0), 0);
}

TEST_F(BevelLightingTest, BrightnessScalesThePicturesOwnValue)
{
  Image height = Heights(3, 3, [](int, int) { return 0; });
  Image source = Uniform(PF::Grey8, 3, 3, {200});
  // Brightness acts as a factor in 256ths: -100 gives 0, -50 gives 128, 0 gives 256 and 100 gives
  // 512. At 100 the picture's 200 becomes 400 and is not clamped before shading: (400 x 126) >> 8
  // = 196, whereas a clamp to 255 first would give 125.
  for (auto [brightness, expected] :
       {std::pair{0, (200 * 126) >> 8}, std::pair{-100, 0}, std::pair{100, (((200 * 512) >> 8) * 126) >> 8},
        std::pair{-50, (((200 * 128) >> 8) * 126) >> 8}}) {
    BevelParams params = FrameParams(315, 100);
    params.brightness = brightness;
    Image destination = CopyOf(source);
    ASSERT_EQ(Lit(params, source, height, nullptr, destination), 0u);
    EXPECT_EQ(ByteAt(destination, 1, 1), std::min(expected, 255)) << brightness;
  }
}

// --- Slopes -----------------------------------------------------------------------

// A ramp rising to the right by 2 a column (Gx = -12) or falling towards the
// top (Gy = 12): lit from the side it faces, darker from the other, and black
// where the light is behind it.
TEST_F(BevelLightingTest, SlopesAreLitFromTheSideTheyFace)
{
  const int w = 5, h = 4;
  // The ramps run on through the height image's extra columns and rows, so the gradient is the
  // same at each pixel, edges included. The -12 is three rows, each with a difference of 4 across
  // two columns.
  Image risingRight = Heights(w, h, [](int x, int) { return 2 * x; });
  Image risingDown = Heights(w, h, [](int, int y) { return 2 * y; });
  Image steepRight = Heights(w, h, [](int x, int) { return 10 * x; });
  Image grey = Uniform(PF::Grey8, w, h, {100});
  Image colour = Uniform(PF::Bgra32, w, h, {200, 100, 50, 255});

  struct Case {
    Image* source;
    Image* height;
    int azimuth;
    std::vector<int> expected;
  };
  // Azimuth counts clockwise from the top: 0 lights from above, 90 from the right, 270 from the
  // left. With these settings a flat pixel would be 49 in grey and 202, 102, 52 in colour, so 68
  // is brighter than flat and 34 darker. The steep slope turned away from the light goes to 0 in
  // grey, but the colour model keeps some of the picture there.
  const Case cases[] = {
      {&grey, &risingRight, 270, {68}}, // faces left, lit from the left
      {&grey, &risingRight, 90, {34}},  // lit from the right
      {&grey, &risingDown, 0, {68}},    // Gy > 0 faces the top
      {&grey, &risingDown, 180, {34}},
      {&grey, &steepRight, 270, {210}},
      {&grey, &steepRight, 90, {0}}, // facing away: d < 0
      {&colour, &risingRight, 270, {255, 148, 92}},
      {&colour, &risingRight, 90, {169, 84, 42}},
      {&colour, &steepRight, 270, {255, 167, 102}},
      {&colour, &steepRight, 90, {48, 24, 12}},
  };
  for (const Case& c : cases) {
    Image destination = CopyOf(*c.source);
    ASSERT_EQ(Lit(FrameParams(c.azimuth, 60), *c.source, *c.height, nullptr, destination), 0u);
    // The length of expected says how many channels are checked: one for grey, the three colour
    // bytes for Bgra32. Alpha is looked at separately below.
    for (std::size_t ch = 0; ch < c.expected.size(); ++ch)
      EXPECT_EQ(ByteAt(destination, 2, 1, static_cast<int>(ch)), c.expected[ch])
          << "azimuth " << c.azimuth << " channel " << ch;
    if (c.source == &colour) {
      EXPECT_EQ(ByteAt(destination, 2, 1, 3), 255);
    }
  }
}

// Gradients of at most 3 count as flat in the grey model; the colour model
// only treats a gradient of exactly 0 as flat.
TEST_F(BevelLightingTest, FlatnessThresholdsDifferByModel)
{
  // Halving in integers gives 0, 0, 1, 1, 2, 2, so two columns apart the height differs by exactly
  // 1 everywhere, and three rows of that make the 3 at the threshold.
  Image gentle = Heights(4, 3, [](int x, int) { return x / 2; }); // Gx = -3
  Image level = Heights(4, 3, [](int, int) { return 7; });

  Image grey = Uniform(PF::Grey8, 4, 3, {100});
  Image greyGentle = CopyOf(grey), greyLevel = CopyOf(grey);
  // The light comes from the side the ramp faces. A slope that was not taken as flat would have
  // its best chance to show here.
  ASSERT_EQ(Lit(FrameParams(270, 60), grey, gentle, nullptr, greyGentle), 0u);
  ASSERT_EQ(Lit(FrameParams(270, 60), grey, level, nullptr, greyLevel), 0u);
  EXPECT_EQ(PixelBytes(greyGentle), PixelBytes(greyLevel));
  // (100 x 126) >> 8 = 49; gloss 60 adds no highlight at index 221.
  EXPECT_EQ(ByteAt(greyLevel, 1, 1), 49);

  Image colour = Uniform(PF::Bgr24, 4, 3, {100, 100, 100});
  Image colourGentle = CopyOf(colour), colourLevel = CopyOf(colour);
  ASSERT_EQ(Lit(FrameParams(270, 60), colour, gentle, nullptr, colourGentle), 0u);
  ASSERT_EQ(Lit(FrameParams(270, 60), colour, level, nullptr, colourLevel), 0u);
  EXPECT_NE(ByteAt(colourGentle, 1, 1), ByteAt(colourLevel, 1, 1));
}

TEST_F(BevelLightingTest, EachModelReadsOnlyItsOwnStrengthParameter)
{
  Image ramp = Heights(5, 4, [](int x, int) { return 2 * x; });
  Image grey = Uniform(PF::Grey8, 5, 4, {100});
  Image colour = Uniform(PF::Bgr24, 5, 4, {200, 100, 50});

  BevelParams base = FrameParams(270, 60);
  // Both strength settings change here. In each model one of them is shown to have no effect by
  // itself, so a difference seen with this set must come from the other.
  BevelParams other = base;
  other.strength = 0.5;
  other.intensity = 90;

  // The grey model: strength changes nothing, intensity does.
  BevelParams greyStrength = base;
  greyStrength.strength = 0.5;
  Image g1 = CopyOf(grey), g2 = CopyOf(grey), g3 = CopyOf(grey);
  ASSERT_EQ(Lit(base, grey, ramp, nullptr, g1), 0u);
  ASSERT_EQ(Lit(greyStrength, grey, ramp, nullptr, g2), 0u);
  ASSERT_EQ(Lit(other, grey, ramp, nullptr, g3), 0u);
  EXPECT_EQ(PixelBytes(g1), PixelBytes(g2));
  EXPECT_NE(PixelBytes(g1), PixelBytes(g3));

  // The colour model: intensity changes nothing, strength does (0.5 halves
  // the relief: 223, 118, 65 instead of 255, 148, 92).
  BevelParams colourIntensity = base;
  colourIntensity.intensity = 90;
  Image c1 = CopyOf(colour), c2 = CopyOf(colour), c3 = CopyOf(colour);
  ASSERT_EQ(Lit(base, colour, ramp, nullptr, c1), 0u);
  ASSERT_EQ(Lit(colourIntensity, colour, ramp, nullptr, c2), 0u);
  ASSERT_EQ(Lit(other, colour, ramp, nullptr, c3), 0u);
  EXPECT_EQ(PixelBytes(c1), PixelBytes(c2));
  // Each channel lies between its flat value and its value at full strength: 202, 223, 255 for
  // blue and 102, 118, 148 for green.
  EXPECT_EQ(ByteAt(c3, 2, 1, 0), 223);
  EXPECT_EQ(ByteAt(c3, 2, 1, 1), 118);
  EXPECT_EQ(ByteAt(c3, 2, 1, 2), 65);
}

// --- Masks, alpha, margin and area ------------------------------------------------

TEST_F(BevelLightingTest, MaskSkipsWritesOrBlends)
{
  Image height = Heights(3, 1, [](int, int) { return 0; });
  Image source = Uniform(PF::Grey8, 3, 1, {200});
  // The three columns take the three ways through the mask: 0 skips, 255 writes the lit value, and
  // anything between blends.
  Image mask = MakeImage(PF::Grey8, 3, 1, [](int x, int, std::uint8_t* p) {
    *p = static_cast<std::uint8_t>(x == 0 ? 0 : x == 1 ? 255 : 128);
  });
  // The 7 differs from both the source and the lit value. It shows that a skipped pixel is not
  // written at all, and that a partly masked one blends with the source and not with what the
  // destination held.
  Image destination = Uniform(PF::Grey8, 3, 1, {7});
  ASSERT_EQ(Lit(FrameParams(315, 100), source, height, &mask, destination), 0u);
  const int lit = (200 * 126) >> 8;                                                    // 98
  EXPECT_EQ(ByteAt(destination, 0, 0), 7);                                             // untouched
  EXPECT_EQ(ByteAt(destination, 1, 0), lit);                                           // the lit value
  // Multiplying by 257, adding 32768 and shifting by 16 is a rounded division by 255: 98 x 128 +
  // 200 x 127 = 37944, which gives 149. Blending with the destination's 7 instead would give 53.
  EXPECT_EQ(ByteAt(destination, 2, 0), ((lit * 128 + 200 * 127) * 257 + 32768) >> 16); // about the average
  EXPECT_EQ(ByteAt(destination, 2, 0), 149);

  // An image without pixels means no mask.
  Image none;
  Image unmasked = Uniform(PF::Grey8, 3, 1, {7});
  ASSERT_EQ(Lit(FrameParams(315, 100), source, height, &none, unmasked), 0u);
  EXPECT_EQ(PixelBytes(unmasked), std::vector<std::uint8_t>(3, lit));
}

TEST_F(BevelLightingTest, TransparentPixelsAreSkippedAndAlphaIsNeverWritten)
{
  Image height = Heights(2, 1, [](int, int) { return 0; });
  Image colour = MakeImage(PF::Bgra32, 2, 1, [](int x, int, std::uint8_t* p) {
    p[0] = p[1] = p[2] = 200;
    p[3] = x == 0 ? 0 : 77;
  });
  // The destination's alpha of 4 differs from both source alphas, 0 and 77, so a copied alpha
  // would be noticed. The source alpha decides only whether a pixel is lit; 77 does not weaken the
  // light, as 202 is the full flat value for 200.
  Image colourOut = Uniform(PF::Bgra32, 2, 1, {1, 2, 3, 4});
  ASSERT_EQ(Lit(FrameParams(315, 60), colour, height, nullptr, colourOut), 0u);
  EXPECT_EQ(PixelBytes(colourOut), (std::vector<std::uint8_t>{1, 2, 3, 4, 202, 202, 202, 4}));

  Image grey = MakeImage(PF::GreyAlpha16, 2, 1, [](int x, int, std::uint8_t* p) {
    p[0] = 200;
    p[1] = x == 0 ? 0 : 77;
  });
  Image greyOut = Uniform(PF::GreyAlpha16, 2, 1, {5, 6});
  ASSERT_EQ(Lit(FrameParams(315, 100), grey, height, nullptr, greyOut), 0u);
  // At gloss 100 the flat grey value is (200 x 126) >> 8 = 98.
  EXPECT_EQ(PixelBytes(greyOut), (std::vector<std::uint8_t>{5, 6, 98, 6}));
}

TEST_F(BevelLightingTest, MarginShadesTheOuterRingFlat)
{
  const int w = 6, h = 5;
  // Without a margin the whole picture is one even slope, so a flat pixel can only come from the
  // margin.
  Image ramp = Heights(w, h, [](int x, int) { return 10 * x; });
  Image source = Uniform(PF::Grey8, w, h, {100});
  const int flat = 49;    // (100 x 126) >> 8, gloss 60 adds nothing at Hz 221
  const int sloped = 210; // lit from the left, as above

  Image none = CopyOf(source);
  ASSERT_EQ(ApplyBevel(nullptr, FrameParams(270, 60), source, ramp, nullptr, none, 0, nullptr).GetCode(), 0u);
  EXPECT_EQ(ByteAt(none, 0, 0), sloped);
  EXPECT_EQ(ByteAt(none, w - 1, h - 1), sloped);

  Image ring = CopyOf(source);
  ASSERT_EQ(ApplyBevel(nullptr, FrameParams(270, 60), source, ramp, nullptr, ring, 1, nullptr).GetCode(), 0u);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A margin of 1 on 6 x 5 pixels leaves 4 x 3 sloped pixels in the middle.
      const bool outer = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      EXPECT_EQ(ByteAt(ring, x, y), outer ? flat : sloped) << x << "," << y;
    }

  // A margin beyond the picture makes everything flat, a negative one nothing.
  Image all = CopyOf(source);
  // Twice this margin is 2^31, which no longer fits a 32-bit int, so the margin has to be limited
  // before it is used in such sums.
  ASSERT_EQ(ApplyBevel(nullptr, FrameParams(270, 60), source, ramp, nullptr, all, 1 << 30, nullptr).GetCode(), 0u);
  EXPECT_EQ(PixelBytes(all), std::vector<std::uint8_t>(w * h, flat));
  Image negative = CopyOf(source);
  ASSERT_EQ(ApplyBevel(nullptr, FrameParams(270, 60), source, ramp, nullptr, negative, -5, nullptr).GetCode(), 0u);
  EXPECT_EQ(PixelBytes(negative), PixelBytes(none));
}

TEST_F(BevelLightingTest, OnlyTheAreaIsLit)
{
  const int w = 7, h = 6;
  // The heights vary in both directions, so reading them at a shifted place would change the lit
  // bytes inside the area.
  Image height = Heights(w, h, [](int x, int y) { return (x * 37 + y * 11) % 200; });
  Image source = MakeImage(PF::Bgr24, w, h, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 30);
    p[1] = static_cast<std::uint8_t>(y * 40);
    p[2] = 90;
  });
  Image whole = CopyOf(source);
  ASSERT_EQ(Lit(FrameParams(), source, height, nullptr, whole), 0u);

  // Right and bottom are exclusive: columns 2 to 4 and rows 1 to 3 are lit.
  const RECT area = {2, 1, 5, 4};
  Image part = CopyOf(source);
  ASSERT_EQ(Lit(FrameParams(), source, height, nullptr, part, 0, &area), 0u);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
      // Inside, the result must equal that of the full run, which shows that the area limits the
      // writing and does not move the origin of the height image. Outside, the destination still
      // holds the source it was copied from.
      Image& expected = inside ? whole : source;
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(ByteAt(part, x, y, c), ByteAt(expected, x, y, c)) << x << "," << y;
    }

  // An area reaching beyond the source is clipped to it.
  const RECT beyond = {-10, -10, 100, 100};
  Image clipped = CopyOf(source);
  ASSERT_EQ(Lit(FrameParams(), source, height, nullptr, clipped, 0, &beyond), 0u);
  EXPECT_EQ(PixelBytes(clipped), PixelBytes(whole));
}

// --- Failures and cancellation ----------------------------------------------------

TEST_F(BevelLightingTest, ImagesThatDoNotFitFailWith101AndWriteNothing)
{
  const int w = 5, h = 4;
  Image source = Uniform(PF::Bgr24, w, h, {10, 20, 30});
  Image height = Heights(w, h, [](int x, int) { return 10 * x; });
  // The height image has to be two columns and two rows larger than the source. This one has the
  // rows but only one more column.
  Image smallHeight = Uniform(PF::Grey8, w + 1, h + 2, {0});
  Image colourHeight = Uniform(PF::Bgr24, w + 2, h + 2, {0, 0, 0});
  Image smallMask = Uniform(PF::Grey8, w - 1, h, {255});
  Image colourMask = Uniform(PF::Bgr24, w, h, {255, 255, 255});
  Image indexed = Uniform(PF::Indexed8, w, h, {1});
  Image premultiplied = Uniform(PF::PremultipliedBgra32, w, h, {1, 1, 1, 1});
  Image empty;

  struct Case {
    const char* what;
    Image* source;
    Image* height;
    Image* mask;
    std::int32_t destinationFormat;
    int destinationWidth;
  };
  // Each row spoils one thing and keeps the rest valid. The unsupported source formats get a
  // destination of their own format, so that a mismatch between the two cannot be what fails.
  const Case cases[] = {
      {"height not Grey8", &source, &colourHeight, nullptr, PF::Bgr24, w},
      {"height one column short", &source, &smallHeight, nullptr, PF::Bgr24, w},
      {"height without pixels", &source, &empty, nullptr, PF::Bgr24, w},
      {"mask too narrow", &source, &height, &smallMask, PF::Bgr24, w},
      {"mask not Grey8", &source, &height, &colourMask, PF::Bgr24, w},
      {"indexed source", &indexed, &height, nullptr, PF::Indexed8, w},
      {"premultiplied source", &premultiplied, &height, nullptr, PF::PremultipliedBgra32, w},
      {"source without pixels", &empty, &height, nullptr, PF::Bgr24, w},
      {"destination of another format", &source, &height, nullptr, PF::Bgra32, w},
      {"destination of another size", &source, &height, nullptr, PF::Bgr24, w - 1},
  };
  for (const Case& c : cases) {
    Image destination = Uniform(c.destinationFormat, c.destinationWidth, h, {9, 9, 9, 9});
    // The bytes are saved because the checks have to come before the first write: a refused call
    // must leave the destination as it was.
    const std::vector<std::uint8_t> before = PixelBytes(destination);
    EXPECT_EQ(Lit(FrameParams(), *c.source, *c.height, c.mask, destination), 101u) << c.what;
    EXPECT_EQ(PixelBytes(destination), before) << c.what;
  }

  // The model routines check their own format too.
  Image destination = CopyOf(source);
  EXPECT_EQ(ApplyBevelGrey8(nullptr, FrameParams(), source, height, nullptr, destination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevelGreyAlpha16(nullptr, FrameParams(), source, height, nullptr, destination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevelBgra32(nullptr, FrameParams(), source, height, nullptr, destination, 0, nullptr).GetCode(), 101u);
  EXPECT_EQ(ApplyBevelBgr24(nullptr, FrameParams(), source, height, nullptr, destination, 0, nullptr).GetCode(), 0u);
}

TEST_F(BevelLightingTest, CancellationStopsBeforeTheRowAndKeepsRowsDone)
{
  const int w = 4, h = 6;
  Image height = Heights(w, h, [](int, int) { return 0; });
  Image source = Uniform(PF::Grey8, w, h, {200});
  // Rows that were reached turn to 98 and the others keep this 7, so the bytes tell exactly where
  // the work stopped.
  Image destination = Uniform(PF::Grey8, w, h, {7});

  int calls[2] = {0, 3}; // rows 0, 1 and 2 go ahead, row 3 is cancelled
  ProgressContext root;
  root.SetUserWord1(calls);
  root.SetCancelCallback(CancelAtCall);
  EXPECT_EQ(Lit(FrameParams(315, 100), source, height, nullptr, destination, 0, nullptr, &root), 100u);
  for (int y = 0; y < h; ++y)
    EXPECT_EQ(ByteAt(destination, 1, y), y < 3 ? 98 : 7) << y;

  // The grey routine answers the plain code.
  calls[0] = 0;
  // With a limit of 0 the first row is already cancelled.
  calls[1] = 0;
  EXPECT_EQ(ApplyBevelGrey8(&root, FrameParams(), source, height, nullptr, destination, 0, nullptr), 100);
}

// --- Parameters outside their ranges ----------------------------------------------

TEST_F(BevelLightingTest, ParametersOutsideTheirRangesStaySafe)
{
  const int w = 9, h = 7;
  Image height = Heights(w, h, [](int x, int y) { return (x * 53 + y * 97) % 256; });
  Image grey =
      MakeImage(PF::Grey8, w, h, [](int x, int y, std::uint8_t* p) { *p = static_cast<std::uint8_t>(x * 28 + y); });
  Image colour = MakeImage(PF::Bgr24, w, h, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 28);
    p[1] = static_cast<std::uint8_t>(y * 36);
    p[2] = 128;
  });

  // Lights a copy of the source over the uneven height image above, so slopes are covered as well
  // as flat pixels. The return code is checked on each call, even where the caller ignores the
  // bytes.
  auto lit = [&](Image& source, const BevelParams& params) {
    Image destination = CopyOf(source);
    EXPECT_EQ(Lit(params, source, height, nullptr, destination), 0u);
    return PixelBytes(destination);
  };

  // Size 0 divides by nothing: it lights as size 1.
  BevelParams sizeZero = FrameParams(), sizeOne = FrameParams();
  sizeZero.size = 0;
  sizeOne.size = 1;
  EXPECT_EQ(lit(grey, sizeZero), lit(grey, sizeOne));
  EXPECT_EQ(lit(colour, sizeZero), lit(colour, sizeOne));

  // Intensity and brightness are held to their documented ranges, so no
  // value turns negative and wraps around in its byte.
  BevelParams dim = FrameParams(), dimClamped = FrameParams();
  dim.intensity = -40;
  dim.brightness = -1000;
  dimClamped.intensity = 1;
  dimClamped.brightness = -100;
  EXPECT_EQ(lit(grey, dim), lit(grey, dimClamped));
  // Comparing two runs alone would also pass if both were wrong in the same way, so the clamped
  // one is pinned as well: brightness -100 takes away the picture's own part and intensity 1
  // leaves no highlight.
  EXPECT_EQ(lit(grey, dimClamped), std::vector<std::uint8_t>(w * h, 0));
  BevelParams bright = FrameParams(), brightClamped = FrameParams();
  // The largest int overflows as soon as anything is added to it, so clamping has to come before
  // the arithmetic.
  bright.intensity = std::numeric_limits<int>::max();
  bright.brightness = std::numeric_limits<int>::max();
  brightClamped.intensity = 100;
  brightClamped.brightness = 100;
  EXPECT_EQ(lit(grey, bright), lit(grey, brightClamped));

  // A light below the horizon would give negative flat values.
  BevelParams below = FrameParams();
  // The light's z part is negative here and the level height makes every pixel flat, so the
  // negative value meets the clamp directly; it must end as 0 and not wrap to a bright byte.
  below.elevation = -45;
  Image level = Heights(w, h, [](int, int) { return 3; });
  Image belowOut = CopyOf(grey);
  ASSERT_EQ(Lit(below, grey, level, nullptr, belowOut), 0u);
  EXPECT_EQ(PixelBytes(belowOut), std::vector<std::uint8_t>(w * h, 0));

  // Sizes above 100 push the specular index below 0; it is clamped.
  BevelParams large = FrameParams(270, 60);
  large.size = 1000;
  Image ramp = Heights(5, 4, [](int x, int) { return 10 * x; });
  Image flatGrey = Uniform(PF::Grey8, 5, 4, {100});
  Image out = CopyOf(flatGrey);
  ASSERT_EQ(Lit(large, flatGrey, ramp, nullptr, out), 0u);
  EXPECT_EQ(ByteAt(out, 2, 1), 86);

  // A relief of no height and no strength, or a strength that is not a
  // number, lights as flat rather than dividing 0 by 0.
  BevelParams huge = FrameParams(), nan = FrameParams(), levelParams = FrameParams();
  // Size 5000 takes away the normal's z part and strength 0 its x and y parts. That leaves a
  // vector of length 0, which cannot be normalised.
  huge.size = 5000; // normal z 0
  huge.strength = 0;
  // A NaN compares unequal to everything, itself included, so a test for a gradient of 0 does not
  // catch it.
  nan.strength = std::numeric_limits<double>::quiet_NaN();
  Image flatOut = CopyOf(colour);
  // The reference comes from a truly level height, while the two runs below use the uneven one:
  // with no usable relief the slopes must disappear completely.
  ASSERT_EQ(Lit(levelParams, colour, level, nullptr, flatOut), 0u);
  EXPECT_EQ(lit(colour, huge), PixelBytes(flatOut));
  EXPECT_EQ(lit(colour, nan), PixelBytes(flatOut));
  BevelParams infinite = FrameParams();
  infinite.strength = std::numeric_limits<double>::infinity();
  lit(colour, infinite); // any bytes, but no undefined arithmetic
}

// --- SIMD rows --------------------------------------------------------------------

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
  // A fixed mixing function in place of a random generator, so that a failure comes back with the
  // same pictures. The multiplications bind tighter than the exclusive ors, and unsigned overflow
  // wraps by definition. The shifts bring high bits down into the low ones, which the callers pick
  // out with remainders.
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 1) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  return h;
}

// The SIMD rows against the plain ones: every format, lights from all sides,
// heights from gentle to the full byte range (every gradient the byte
// neighbourhood can make occurs), with and without masks and margins, on
// widths that leave every tail length.
TEST_F(BevelLightingTest, SimdRowsMatchThePlainRows)
{
  // Without SIMD rows both runs below would take the same path and the comparison would say
  // nothing.
  if (!ProcessorHasSimdRows())
    GTEST_SKIP() << "no SIMD rows on this processor";

  struct Setting {
    int azimuth, elevation, intensity, brightness, size, gloss;
    double strength;
    std::uint32_t highlight;
  };
  // Some values lie outside the normal ranges on purpose, such as elevation -20, size 1000 and
  // strength -1.5. Both kinds of row have to clamp them alike.
  const Setting settings[] = {
      {315, 30, 25, 0, 20, 60, 1.0, 0xFFFFFF},     {45, 10, 100, 100, 1, 100, 3.5, 0xFFFFFF},
      {200, 80, 1, -100, 100, 0, 0.25, 0x3080F0},  {90, 45, 50, 37, 7, 55, 0.0, 0x00FF00},
      {0, -20, 70, -60, 1000, 60, -1.5, 0xFFFFFF}, {271, 90, 25, 0, 3, 100, 12.0, 0x102030},
  };
  // Amplitude 1 keeps gradients within 3, so the grey model sees only flat pixels; 255 lets them
  // reach 3 x 255 = 765 either way.
  const int amplitudes[] = {1, 3, 20, 255};
  const std::int32_t formats[] = {PF::Grey8, PF::GreyAlpha16, PF::Bgr24, PF::Bgra32};

  int compared = 0;
  // The widths lie below, at and just past eight pixels, then go on to longer rows that leave a
  // remainder.
  for (int width : {1, 7, 8, 9, 17, 70, 263}) {
    const int h = 9;
    for (int amplitude : amplitudes) {
      Image height = Heights(width, h, [&](int x, int y) {
        // The remainder includes the amplitude itself: for 255 it is taken by 256, the full byte.
        // Each picture uses its own seed, so heights, mask, source and destination do not follow
        // one another.
        return static_cast<int>(Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 7) %
                                (amplitude + 1));
      });
      Image mask = MakeImage(PF::Grey8, width, h, [&](int x, int y, std::uint8_t* p) {
        // The low two bits choose the kind: about a quarter skipped, a quarter written in full and
        // the rest blended. The blend weight comes from the top byte, which the choice does not
        // use.
        const std::uint32_t r = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 3);
        *p = static_cast<std::uint8_t>(r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : r >> 24);
      });
      for (std::int32_t format : formats) {
        Image source = MakeImage(format, width, h, [&](int x, int y, std::uint8_t* p) {
          const std::uint32_t r = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 11);
          for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(r >> (8 * i));
          // About one pixel in seven becomes transparent, so skipped and lit pixels stand side by
          // side within one group of pixels.
          if (format == PF::Bgra32 && r % 7 == 0)
            p[3] = 0;
          if (format == PF::GreyAlpha16 && r % 7 == 0)
            p[1] = 0;
        });
        // Skipped pixels must keep the destination's own bytes, not the source's.
        Image start = MakeImage(format, width, h, [&](int x, int y, std::uint8_t* p) {
          const std::uint32_t r = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 5);
          for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(r >> (8 * i));
        });
        for (const Setting& s : settings) {
          BevelParams params;
          params.azimuth = s.azimuth;
          params.elevation = s.elevation;
          params.intensity = s.intensity;
          params.brightness = s.brightness;
          params.size = s.size;
          params.gloss = s.gloss;
          params.strength = s.strength;
          params.highlightColor = s.highlight;
          // Variant 0 runs bare, 1 adds the mask and 2 a margin of 2. At width 1 that margin
          // covers the whole row, while at width 7 columns 2 to 4 stay sloped.
          for (int variant = 0; variant < 3; ++variant) {
            Image* useMask = variant == 1 ? &mask : nullptr;
            const int margin = variant == 2 ? 2 : 0;
            Image plain = CopyOf(start);
            Image simd = CopyOf(start);
            {
              // The plain rows are forced only inside these braces. Were the object to live on
              // until the second call, both pictures would come from the plain rows and always
              // match.
              ScopedProcessorVariantMode mode(kProcessorVariantNever);
              ASSERT_EQ(ApplyBevel(nullptr, params, source, height, useMask, plain, margin, nullptr).GetCode(), 0u);
            }
            ASSERT_EQ(ApplyBevel(nullptr, params, source, height, useMask, simd, margin, nullptr).GetCode(), 0u);
            // ASSERT stops at the first difference, so the message names that one combination and
            // is not buried under thousands more.
            ASSERT_EQ(PixelBytes(plain), PixelBytes(simd))
                << "format " << format << " width " << width << " amplitude " << amplitude << " azimuth " << s.azimuth
                << " variant " << variant;
            ++compared;
          }
        }
      }
    }
  }
  // Widths, amplitudes, formats, settings and variants multiply to 2016. The count proves that no
  // loop was cut short, and it has to be changed along with any of those lists.
  EXPECT_EQ(compared, 7 * 4 * 4 * 6 * 3);
}

} // namespace
