/*
 * Checks LayerBlend row blending on small hand-made rows, mostly one to three pixels, against
 * exact bytes. Most tests set up a LayerBlend, pass it with base and layer bytes to Blend, which
 * binds a RowProcessor and runs it, and compare the returned base; many also ask the processor
 * whether the formats had a direct row or went through a working format. Others look at bound
 * functions, formulas, tone curves and cloning without blending. The lookup tables behind the rows
 * are library-wide state, so they are loaded before each test and two tests shut the library down
 * at their end.
 */
#include "imaging/pixel/LayerBlend.h"

#include "imaging/core/ColorSpace.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/CompositeOperation.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/PixelEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

class LayerBlendTest : public ::testing::Test {
protected:
  // Runs before every test, so a test that ends with ShutdownImagingLibrary does not leave the
  // next one without tables. The ASSERT stops a test whose tables failed to load, instead of
  // letting it fail on pixel values.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// Image position of the first pixel of a base row. It matters to dissolve, whose noise lookup
// depends on the position; the other tests keep 0, 0.
struct Place {
  int x = 0;
  int y = 0;
};

// Describes one row as the last row of an image just large enough to hold it. With count 300 at
// place {120, 130} the width is 420 and the height 131, so the position stays inside the stated
// image bounds. The row and palette pointers are borrowed and must outlive the record's use.
RowSide Side(std::int32_t format, std::uint8_t* row, int count, Place place = {}, const RGBQUAD* palette = nullptr,
             int paletteCount = 0)
{
  RowSide side;
  side.format = format;
  side.row = row;
  side.palette = palette;
  side.paletteCount = paletteCount;
  side.x = place.x;
  side.y = place.y;
  side.width = place.x + count;
  side.height = place.y + 1;
  return side;
}

// Binds a processor for the pair as ApplyRowOperation does and blends one
// row of the layer onto the base; returns the base.
Bytes Blend(LayerBlend& operation, std::int32_t baseFormat, Bytes base, std::int32_t layerFormat, Bytes layer,
            int count, RowProcessor* bound = nullptr, Place place = {}, const RGBQUAD* palette = nullptr,
            int paletteCount = 0)
{
  // Base and layer came in by value, so the processor writes into the local base and the caller's
  // vectors stay unchanged. The layer side is put at 0, 0 whatever the base's place, and one
  // palette serves both sides.
  RowRecord record;
  record.destination = Side(baseFormat, base.data(), count, place, palette, paletteCount);
  record.source = Side(layerFormat, layer.data(), count, {}, palette, paletteCount);
  record.count = count;
  RowProcessor local;
  // With a caller's processor the operation stays bound after the return, so the test can query
  // the binding; the local one unbinds it on leaving. Because the destructor unbinds, a caller
  // must declare the operation before the processor, so that the processor is destroyed first. The
  // row buffers are gone by then, so such a processor may be queried or bound again but not run as
  // it is.
  RowProcessor& processor = bound ? *bound : local;
  processor.Bind(&operation, record);
  processor.Run(record);
  return base;
}

// Sets mode and opacity only; the other settings keep their defaults until a test changes them.
LayerBlend Mode(std::int32_t mode, int opacity = 255)
{
  LayerBlend operation(mode);
  operation.opacity = opacity;
  return operation;
}

// Base and layer values of the tables below, one pair per channel B, G, R;
// the grey rows take the first pair.
constexpr std::uint8_t kBase[3] = {100, 200, 30};
// Against kBase this gives a lighter, a darker and a much lighter layer channel, so modes that
// choose by comparing the two values take both branches within one pixel.
constexpr std::uint8_t kLayer[3] = {200, 100, 240};
Bytes Base()
{
  return Bytes(std::begin(kBase), std::end(kBase));
}
Bytes Layer()
{
  return Bytes(std::begin(kLayer), std::end(kLayer));
}

TEST_F(LayerBlendTest, NormalModeTellingValues)
{
  const struct {
    const char* name;
    int opacity;
    std::int32_t baseFormat, layerFormat;
    Bytes base, layer, expected;
  } cases[] = {
      {"opaque layer replaces whatever the opacity", 100, PF::Bgr24, PF::Bgr24, {1, 2, 3}, {7, 8, 9}, {7, 8, 9}},
      {"opaque layer onto Bgra32", 100, PF::Bgra32, PF::Bgr24, {1, 2, 3, 4}, {7, 8, 9}, {7, 8, 9, 255}},
      {"layer alpha 0 leaves the base",
       255,
       PF::Bgra32,
       PF::Bgra32,
       {10, 20, 30, 40},
       {200, 200, 200, 0},
       {10, 20, 30, 40}},
      {"layer alpha 255 at 255 replaces",
       255,
       PF::Bgra32,
       PF::Bgra32,
       {10, 20, 30, 40},
       {200, 100, 50, 255},
       {200, 100, 50, 255}},
      {"onto a transparent base",
       128,
       PF::Bgra32,
       PF::Bgra32,
       {10, 20, 30, 0},
       {200, 100, 50, 200},
       {200, 100, 50, 100}},
      {"half white over black",
       255,
       PF::Bgra32,
       PF::Bgra32,
       {0, 0, 0, 255},
       {255, 255, 255, 128},
       {128, 128, 128, 255}},
      {"both alphas partial",
       255,
       PF::Bgra32,
       PF::Bgra32,
       {100, 200, 30, 128},
       {200, 100, 240, 200},
       {188, 112, 214, 228}},
      {"opacity on an opaque base",
       128,
       PF::Bgra32,
       PF::Bgra32,
       {100, 200, 30, 255},
       {200, 100, 240, 255},
       {150, 150, 135, 255}},
      {"grey with alpha", 255, PF::GreyAlpha16, PF::GreyAlpha16, {0, 255}, {255, 128}, {128, 255}},
      {"grey base without alpha", 255, PF::Grey8, PF::GreyAlpha16, {0}, {255, 128}, {128}},
      {"Bgr24 base, compositing row", 255, PF::Bgr24, PF::Bgra32, {0, 0, 0}, {255, 255, 255, 128}, {128, 128, 128}},
      {"Bgr24 base, opacity row", 128, PF::Bgr24, PF::Bgra32, {0, 0, 0}, {255, 255, 255, 128}, {64, 64, 64}},
      {"Bgr24 base, opacity row, layer alpha 0", 128, PF::Bgr24, PF::Bgra32, {5, 6, 7}, {255, 255, 255, 0}, {5, 6, 7}},
  };
  for (const auto& c : cases) {
    LayerBlend normal = Mode(kBlendNormal, c.opacity);
    RowProcessor processor;
    EXPECT_EQ(Blend(normal, c.baseFormat, c.base, c.layerFormat, c.layer, 1, &processor), c.expected) << c.name;
    // Each pair in the table must have a row of its own; a detour through a working format could
    // give the same bytes and go unnoticed.
    EXPECT_FALSE(processor.IsConverted()) << c.name;
  }
}

TEST_F(LayerBlendTest, NormalOntoBgr24BorrowsTheCompositingRowOnlyAtFullOpacity)
{
  // The row that plain compositing uses for this pair, taken from its table so that the bound
  // function can be compared by address.
  const RowFunction over = LookupRowFunction(GetCompositeRowTable(kCompositeOver), PF::Bgr24, PF::Bgra32, 0);
  Bytes base = {0, 0, 0}, layer = {255, 255, 255, 128};
  RowRecord record;
  record.destination = Side(PF::Bgr24, base.data(), 1);
  record.source = Side(PF::Bgra32, layer.data(), 1);
  record.count = 1;

  LayerBlend normal(kBlendNormal);
  RowProcessor processor(&normal, record);
  EXPECT_EQ(processor.GetBoundFunction(), over);
  EXPECT_EQ(normal.GetChannelFormula(), nullptr);

  // The row is chosen while binding and depends on the opacity, so the processor is bound again
  // after the change. One step below 255 is enough to rule the compositing row out.
  normal.opacity = 254;
  processor.Bind(&normal, record);
  EXPECT_NE(processor.GetBoundFunction(), over);

  // Active blend-if ranges need the general normal row.
  BlendIfRanges ranges;
  // Nothing is run here, so the contents of the tables do not matter; the active count alone must
  // change the choice.
  ranges.activeCount = 1;
  normal.opacity = 255;
  normal.blendIf = &ranges;
  processor.Bind(&normal, record);
  EXPECT_NE(processor.GetBoundFunction(), over);
  // Being different from the compositing row is not enough, as an empty binding would also differ.
  EXPECT_FALSE(processor.IsNoOpBound());
}

// Full opacity and opaque pixels show the bare formulas. Multiply gives 100 × 200 / 255 = 78.
// Overlay doubles the rounded product: 2 × 78 = 156 for base 100, and for base 200 it is 255 - 2 ×
// 33 = 189, with 33 from 55 × 155 / 255. Hard light chooses its branch by the layer instead, so
// the first two channels come out the other way round, 189 and 156.
TEST_F(LayerBlendTest, GeneralModesOnOpaquePixels)
{
  const struct {
    std::int32_t mode;
    Bytes expected;
  } cases[] = {
      {kBlendDarken, {100, 100, 30}},      {kBlendLighten, {200, 200, 240}},   {kBlendMultiply, {78, 78, 28}},
      {kBlendScreen, {222, 222, 242}},     {kBlendOverlay, {156, 189, 56}},    {kBlendHardLight, {189, 156, 229}},
      {kBlendDifference, {100, 100, 210}}, {kBlendExclusion, {143, 143, 214}}, {kBlendSoftLight, {133, 191, 80}},
      {kBlendColorBurn, {58, 115, 16}},
  };
  for (const auto& c : cases) {
    LayerBlend operation = Mode(c.mode);
    RowProcessor processor;
    EXPECT_EQ(Blend(operation, PF::Bgr24, Base(), PF::Bgr24, Layer(), 1, &processor), c.expected) << "mode " << c.mode;
    EXPECT_FALSE(processor.IsConverted());
    // The grey rows treat their one channel as the colour rows treat each.
    EXPECT_EQ(Blend(operation, PF::Grey8, {kBase[0]}, PF::Grey8, {kLayer[0]}, 1, &processor), Bytes{c.expected[0]})
        << "mode " << c.mode;
    EXPECT_FALSE(processor.IsConverted());
    // A layer without alpha counts as opaque, and the base's alpha of 255 must come through
    // unchanged.
    EXPECT_EQ(Blend(operation, PF::GreyAlpha16, {kBase[0], 255}, PF::Grey8, {kLayer[0]}, 1),
              (Bytes{c.expected[0], 255}))
        << "mode " << c.mode;
  }
  // Dodge has its own layer because the shared one would drive each channel to 255: 100 × 255 / 55
  // is already 463. With layer 100 the result is 100 × 255 / 155 = 164, fraction dropped, and with
  // 50 it is 200 × 255 / 205 = 248.
  LayerBlend dodge = Mode(kBlendColorDodge);
  EXPECT_EQ(Blend(dodge, PF::Bgr24, Base(), PF::Bgr24, {100, 50, 10}, 1), (Bytes{164, 248, 31}));
}

// Shows how opacity and the two alphas enter the formulas. Difference at opacity 128 scales the
// layer first: 200 becomes 100, and |100 - 100| = 0, where mixing the full difference of 100 into
// the base would give 100. Multiply onto base alpha 128 weighs the product by the base alpha and
// the plain layer by the rest: 78 × 128 / 255 + 200 × 127 / 255 = 139.
TEST_F(LayerBlendTest, OpacityAndPartialAlpha)
{
  const struct {
    const char* name;
    std::int32_t mode;
    int opacity;
    int baseAlpha, layerAlpha;
    Bytes expected; // B, G, R, alpha
  } cases[] = {
      {"multiply at opacity 0", kBlendMultiply, 0, 255, 255, {100, 200, 30, 255}},
      {"difference at opacity 128", kBlendDifference, 128, 255, 255, {0, 150, 90, 255}},
      {"multiply onto a half transparent base", kBlendMultiply, 255, 128, 255, {139, 89, 134, 255}},
      {"multiply, partial everything", kBlendMultiply, 180, 200, 100, {99, 148, 45, 215}},
      {"colour dodge, partial", kBlendColorDodge, 255, 128, 200, {145, 161, 64, 228}},
      {"colour burn, partial", kBlendColorBurn, 255, 128, 200, {151, 196, 123, 228}},
      {"soft light, partial", kBlendSoftLight, 255, 128, 200, {139, 157, 120, 228}},
      // Onto transparent pixels dodge gives black and burn white.
      {"colour dodge onto alpha 0", kBlendColorDodge, 255, 0, 255, {0, 0, 0, 255}},
      {"colour burn onto alpha 0", kBlendColorBurn, 255, 0, 255, {255, 255, 255, 255}},
      {"overlay onto alpha 0 takes the layer", kBlendOverlay, 255, 0, 255, {200, 100, 240, 255}},
      // Outside 0..255 the opacity is its nearest end.
      {"multiply at opacity 300", kBlendMultiply, 300, 255, 255, {78, 78, 28, 255}},
      {"multiply at opacity -5", kBlendMultiply, -5, 255, 255, {100, 200, 30, 255}},
  };
  for (const auto& c : cases) {
    LayerBlend operation = Mode(c.mode, c.opacity);
    Bytes base = Base(), layer = Layer();
    // Base and Layer supply B, G and R only; the case's alpha becomes the fourth byte of each
    // pixel.
    base.push_back(static_cast<std::uint8_t>(c.baseAlpha));
    layer.push_back(static_cast<std::uint8_t>(c.layerAlpha));
    EXPECT_EQ(Blend(operation, PF::Bgra32, base, PF::Bgra32, layer, 1), c.expected) << c.name;
  }
}

// An opaque layer would normally raise the base alpha of 40 to 255, so finding 40 shows that the
// flag was obeyed. The colour must still change, otherwise a row that did nothing would pass as
// well.
TEST_F(LayerBlendTest, KeepDestinationAlpha)
{
  for (std::int32_t mode : {kBlendNormal, kBlendMultiply, kBlendColorDodge, kBlendDissolve, kBlendLuminosity}) {
    LayerBlend operation = Mode(mode);
    operation.keepDestinationAlpha = true;
    const Bytes blended = Blend(operation, PF::Bgra32, {100, 200, 30, 40}, PF::Bgra32, {200, 100, 240, 255}, 1);
    EXPECT_EQ(blended[3], 40) << "mode " << mode;
    EXPECT_NE(Bytes(blended.begin(), blended.begin() + 3), (Bytes{100, 200, 30})) << "mode " << mode;
  }
}

// Expected pixels are built with the library's own conversions, so the test checks which side each
// component comes from and not the colour arithmetic. For example, kBlendHue takes slot 0 from the
// layer and slots 1 and 2 from the base.
TEST_F(LayerBlendTest, ModelModesTakeTheirPartsFromTheRightSide)
{
  // Base R 200, G 60, B 30; layer R 40, G 90, B 220; opaque, full opacity.
  const Bytes base = {30, 60, 200}, layer = {220, 90, 40};
  // The first letter tells base from layer and the second the model: l for hue, chroma and luma, h
  // for HLS. Slot 0 is the hue, slot 1 the chroma or saturation and slot 2 the luma or lightness.
  // The conversions take R, G, B, while the pixel bytes are stored B, G, R.
  int bl[3], ll[3], bh[3], lh[3];
  RgbToHueChromaLuma(200, 60, 30, bl[0], bl[1], bl[2]);
  RgbToHueChromaLuma(40, 90, 220, ll[0], ll[1], ll[2]);
  RgbToHls16(200, 60, 30, bh[0], bh[1], bh[2]);
  RgbToHls16(40, 90, 220, lh[0], lh[1], lh[2]);
  const struct {
    std::int32_t mode;
    bool hls;
    int hue, chroma, luma;
  } cases[] = {
      {kBlendHue, false, ll[0], bl[1], bl[2]},     {kBlendSaturation, false, bl[0], ll[1], bl[2]},
      {kBlendColor, false, ll[0], ll[1], bl[2]},   {kBlendLuminosity, false, bl[0], bl[1], ll[2]},
      {kBlendHlsHue, true, lh[0], bh[1], bh[2]},   {kBlendHlsSaturation, true, bh[0], lh[1], bh[2]},
      {kBlendHlsColor, true, lh[0], lh[1], bh[2]}, {kBlendHlsLuminosity, true, bh[0], bh[1], lh[2]},
  };
  for (const auto& c : cases) {
    std::uint8_t r, g, b;
    if (c.hls)
      HlsToRgb16(c.hue, c.chroma, c.luma, r, g, b);
    else
      HueChromaLumaToRgb(c.hue, c.chroma, c.luma, r, g, b);
    LayerBlend operation = Mode(c.mode);
    RowProcessor processor;
    EXPECT_EQ(Blend(operation, PF::Bgr24, base, PF::Bgr24, layer, 1, &processor), (Bytes{b, g, r}))
        << "mode " << c.mode;
    EXPECT_FALSE(processor.IsConverted());
  }

  // Luminosity onto a transparent pixel takes the layer's colour.
  LayerBlend luminosity = Mode(kBlendLuminosity);
  // With base alpha 0 there is no base hue or chroma to keep, so all three layer channels are
  // taken over instead of only the luminosity.
  EXPECT_EQ(Blend(luminosity, PF::Bgra32, {30, 60, 200, 0}, PF::Bgra32, {220, 90, 40, 255}, 1),
            (Bytes{220, 90, 40, 255}));
}

// These modes need three channels, so grey and palette rows are widened to Bgr24, blended there
// and converted back. No side has alpha, hence Bgr24 and not Bgra32.
TEST_F(LayerBlendTest, ColourOnlyModesOnGreyAndPaletteImagesWorkInBgr24)
{
  // HLS luminosity of a grey layer onto a grey base is the layer's grey.
  LayerBlend luminosity = Mode(kBlendHlsLuminosity);
  RowProcessor processor;
  EXPECT_EQ(Blend(luminosity, PF::Grey8, {100, 7}, PF::Grey8, {200, 250}, 2, &processor), (Bytes{200, 250}));
  EXPECT_TRUE(processor.IsConverted());
  EXPECT_EQ(processor.GetWorkingFormat(), PF::Bgr24);

  // HLS colour between palette images: red layer over grey gives red, grey
  // layer over red gives the grey of red's lightness.
  RGBQUAD palette[3] = {{0, 0, 255, 0}, {128, 128, 128, 0}, {255, 0, 0, 0}}; // red, grey, blue
  // The blended colour goes back to the nearest palette entry. Among red, mid grey and blue every
  // shade of grey is nearest to entry 1, so the two modes agree on the indices although they
  // measure lightness differently.
  for (std::int32_t mode : {kBlendHlsColor, kBlendColor}) {
    LayerBlend colour = Mode(mode);
    RowProcessor converted;
    EXPECT_EQ(Blend(colour, PF::Indexed8, {1, 0}, PF::Indexed8, {0, 1}, 2, &converted, {}, palette, 3), (Bytes{0, 1}))
        << "mode " << mode;
    EXPECT_TRUE(converted.IsConverted());
    EXPECT_EQ(converted.GetWorkingFormat(), PF::Bgr24);
  }
}

// Format pairs without a direct row are blended in a wider format and converted back to the base's
// format. A layer with alpha calls for Bgra32 so that its alpha takes part; without alpha Bgr24 is
// enough. One processor is bound repeatedly, so each check sees the latest binding.
TEST_F(LayerBlendTest, OtherFormatsBlendThroughAWorkingFormat)
{
  // Half white over black on a grey base and on a palette base.
  LayerBlend normal = Mode(kBlendNormal);
  LayerBlend multiply = Mode(kBlendMultiply);
  RowProcessor processor;
  EXPECT_EQ(Blend(normal, PF::Grey8, {0, 0}, PF::Bgra32, {255, 255, 255, 128, 255, 255, 255, 0}, 2, &processor),
            (Bytes{128, 0}));
  EXPECT_TRUE(processor.IsConverted());
  EXPECT_EQ(processor.GetWorkingFormat(), PF::Bgra32);

  // Grey 128 has its own entry, so half white over black must come back as index 1, and opaque
  // black over white as index 0.
  RGBQUAD palette[3] = {{0, 0, 0, 0}, {128, 128, 128, 0}, {255, 255, 255, 0}};
  EXPECT_EQ(Blend(normal, PF::Indexed8, {0, 2}, PF::Bgra32, {255, 255, 255, 128, 0, 0, 0, 255}, 2, &processor, {},
                  palette, 3),
            (Bytes{1, 0}));
  EXPECT_TRUE(processor.IsConverted());
  EXPECT_EQ(processor.GetWorkingFormat(), PF::Bgra32);

  // A grey base under a colour layer without alpha: Bgr24.
  EXPECT_EQ(Blend(multiply, PF::Grey8, {200}, PF::Bgr24, {100, 100, 100}, 1, &processor), (Bytes{78}));
  EXPECT_EQ(processor.GetWorkingFormat(), PF::Bgr24);
}

TEST_F(LayerBlendTest, DissolveFollowsTheNoiseTable)
{
  const std::uint8_t* noise = GetNoiseTable();
  ASSERT_NE(noise, nullptr);
  constexpr int kCount = 300;
  // The pixel count as std::size_t; the vectors hold three or four times as many bytes.
  constexpr std::size_t kBytes = kCount;
  // Every byte is 10, the alpha included, so an untouched pixel is recognised by its alpha as well
  // as its colour.
  const Bytes base(kBytes * 4, 10);
  Bytes layer(kBytes * 3, 200);

  // An opaque layer at full opacity replaces every pixel (no noise byte is
  // above 253); at opacity 0 none.
  LayerBlend full = Mode(kBlendDissolve);
  EXPECT_EQ(Blend(full, PF::Bgr24, Bytes(kBytes * 3, 10), PF::Bgr24, layer, kCount), layer);
  LayerBlend none = Mode(kBlendDissolve, 0);
  EXPECT_EQ(Blend(none, PF::Bgr24, Bytes(kBytes * 3, 10), PF::Bgr24, layer, kCount), Bytes(kBytes * 3, 10));

  // In between, a pixel is replaced where the weighted alpha reaches the
  // noise byte at its position, offsets and step wrapping at 128.
  LayerBlend partial = Mode(kBlendDissolve, 100);
  partial.dissolveXOffset = 5;
  partial.dissolveYOffset = -3;
  partial.dissolveXStep = -3;
  // Chosen so that both coordinates need care: the row is 130 - 3 = 127, the last before the wrap,
  // and the columns start at 120 + 5 = 125 and run downwards past 0.
  const Place place{120, 130};
  const Bytes blended = Blend(partial, PF::Bgra32, base, PF::Bgr24, layer, kCount, nullptr, place);
  const std::uint8_t* noiseRow = noise + ((130 - 3) % 128) * kNoiseTableSide;
  int replaced = 0;
  for (std::size_t i = 0; i < kBytes; ++i) {
    // The remainder of a negative number is negative or zero in C++, so 128 is added and the
    // remainder taken again. Pixel 42 gives 125 - 126 = -1, which becomes column 127. As 3 and 128
    // share no factor, the 300 pixels visit every column of the row at least twice.
    const int column = (((125 - 3 * static_cast<int>(i)) % 128) + 128) % 128;
    const bool expected = noiseRow[column] <= 100; // P[255 × 100] = 100
    replaced += expected;
    EXPECT_EQ(blended[i * 4], expected ? 200 : 10) << "pixel " << i;
    // A replaced pixel becomes fully opaque, even at opacity 100: in this mode the opacity decides
    // how many pixels change, not how strongly each one does.
    EXPECT_EQ(blended[i * 4 + 3], expected ? 255 : 10) << "pixel " << i;
  }
  // Both outcomes must occur, or the loop would have compared only one side of the threshold.
  EXPECT_GT(replaced, 0);
  EXPECT_LT(replaced, kCount);
}

TEST_F(LayerBlendTest, BlendIfRangesWeighThePixels)
{
  // One set of ranges is changed step by step and each expectation rests on the changes before it,
  // so the order of the steps matters. Filling the tables with 255 makes them neutral; a 0 entry
  // blocks a pixel.
  BlendIfRanges ranges;
  for (auto& table : ranges.tables)
    std::fill(std::begin(table), std::end(table), 255);
  const Bytes black = {0, 0, 0, 255};
  const Bytes white = {255, 255, 255, 255};

  // Not active: no effect even with a zero table.
  std::fill(std::begin(ranges.tables[BlendIfRanges::kLayerLuminance]),
            std::end(ranges.tables[BlendIfRanges::kLayerLuminance]), 0);
  LayerBlend normal = Mode(kBlendNormal);
  // The operation keeps only this pointer, so later edits to ranges reach it, and ranges must
  // outlive its use.
  normal.blendIf = &ranges;
  EXPECT_EQ(Blend(normal, PF::Bgra32, black, PF::Bgra32, white, 1), white);

  // Active: the layer's luminance table keeps it off...
  ranges.activeCount = 1;
  EXPECT_EQ(Blend(normal, PF::Bgra32, black, PF::Bgra32, white, 1), black);
  // ...unless its flag says to skip that table.
  ranges.flags[BlendIfRanges::kSkipLayerLuminance] = 1;
  EXPECT_EQ(Blend(normal, PF::Bgra32, black, PF::Bgra32, white, 1), white);

  // Weights multiply: the layer's R, G and B tables at 128 halve... each time.
  std::fill(std::begin(ranges.tables[BlendIfRanges::kLayerR]), std::end(ranges.tables[BlendIfRanges::kLayerR]), 128);
  // One table at 128 leaves a weight of 128, so white over black gives 128. With the second the
  // weight is 128 × 128 / 255 = 64.
  EXPECT_EQ(Blend(normal, PF::Bgra32, black, PF::Bgra32, white, 1), (Bytes{128, 128, 128, 255}));
  std::fill(std::begin(ranges.tables[BlendIfRanges::kLayerG]), std::end(ranges.tables[BlendIfRanges::kLayerG]), 128);
  EXPECT_EQ(Blend(normal, PF::Bgra32, black, PF::Bgra32, white, 1), (Bytes{64, 64, 64, 255}));

  // The base side counts too, by the base's values.
  std::fill(std::begin(ranges.tables[BlendIfRanges::kLayerR]), std::end(ranges.tables[BlendIfRanges::kLayerR]), 255);
  std::fill(std::begin(ranges.tables[BlendIfRanges::kLayerG]), std::end(ranges.tables[BlendIfRanges::kLayerG]), 255);
  ranges.tables[BlendIfRanges::kBaseLuminance][0] = 0;
  EXPECT_EQ(Blend(normal, PF::Bgra32, black, PF::Bgra32, white, 1), black);
  // The zero left in the base luminance table is skipped from here on, so the next result can only
  // come from the base's B table.
  ranges.flags[BlendIfRanges::kSkipBaseLuminance] = 1;
  ranges.tables[BlendIfRanges::kBaseB][0] = 0;
  EXPECT_EQ(Blend(normal, PF::Bgra32, black, PF::Bgra32, white, 1), black);
  ranges.tables[BlendIfRanges::kBaseB][0] = 255;

  // A Bgr24 base takes the general row while ranges are active.
  ranges.tables[BlendIfRanges::kLayerB][255] = 0;
  // The compositing row would paint this opaque white pixel; black shows that the ranges were
  // consulted.
  EXPECT_EQ(Blend(normal, PF::Bgr24, {0, 0, 0}, PF::Bgra32, white, 1), (Bytes{0, 0, 0}));
  ranges.tables[BlendIfRanges::kLayerB][255] = 255;

  // Grey rows read the R tables with the grey.
  ranges.tables[BlendIfRanges::kBaseR][40] = 0;
  // Two neighbouring greys show that the lookup uses the exact base value: 40 meets the zero entry
  // and stays, 41 is replaced by the layer's 200.
  EXPECT_EQ(Blend(normal, PF::GreyAlpha16, {40, 255, 41, 255}, PF::GreyAlpha16, {200, 255, 200, 255}, 2),
            (Bytes{40, 255, 200, 255}));

  // The general modes weigh the opacity.
  ranges.tables[BlendIfRanges::kBaseR][40] = 255;
  ranges.tables[BlendIfRanges::kLayerR][200] = 0;
  LayerBlend multiply = Mode(kBlendMultiply);
  multiply.blendIf = &ranges;
  // Layer value 200 is blocked and leaves 100. Its neighbour 201 is multiplied as usual: 100 × 201
  // / 255 = 79.
  EXPECT_EQ(Blend(multiply, PF::Grey8, {100, 100}, PF::Grey8, {200, 201}, 2), (Bytes{100, 79}));
}

TEST_F(LayerBlendTest, BehindPaintsUnderTheBase)
{
  LayerBlend behind = Mode(kBlendBehind);
  // An opaque base stays as it is, with or without an alpha byte.
  EXPECT_EQ(Blend(behind, PF::Bgra32, {100, 200, 30, 255}, PF::Bgra32, {200, 100, 240, 255}, 1),
            (Bytes{100, 200, 30, 255}));
  // A base without an alpha byte counts as opaque, so nothing can show from behind it.
  EXPECT_EQ(Blend(behind, PF::Bgr24, Base(), PF::Bgr24, Layer(), 1), Base());
  // A transparent base shows the layer with alpha w = scale(sA × o).
  behind.opacity = 128;
  EXPECT_EQ(Blend(behind, PF::Bgra32, {100, 200, 30, 0}, PF::Bgra32, {200, 100, 240, 255}, 1),
            (Bytes{200, 100, 240, 128}));
  EXPECT_EQ(Blend(behind, PF::GreyAlpha16, {100, 0}, PF::Grey8, {200}, 1), (Bytes{200, 128}));
  // Between the two, and the alpha is written even when asked to keep it.
  behind.opacity = 255;
  behind.keepDestinationAlpha = true;
  // The base keeps its share of 128 / 255 and the layer fills the other 127 / 255: 100 × 128 / 255
  // + 200 × 127 / 255 = 150. The two shares together make the alpha 255.
  EXPECT_EQ(Blend(behind, PF::Bgra32, {100, 200, 30, 128}, PF::Bgra32, {200, 100, 240, 255}, 1),
            (Bytes{150, 150, 135, 255}));
}

// The linear modes add the channels and clamp: 30 + 240 stops at 255, and 100 + 100 - 255 stops at
// 0. The tone modes read a curve at the base value, and the layer's colour of 9 plays no part:
// burn in range 1 turns 128 into 98, the value ToneCurves lists for it.
TEST_F(LayerBlendTest, LinearAndToneModes)
{
  const struct {
    const char* name;
    std::int32_t mode;
    int toneRange;
    Bytes base, layer, expected;
  } cases[] = {
      {"linear dodge adds", kBlendLinearDodge, 0, {100, 20, 30}, {100, 40, 240}, {200, 60, 255}},
      {"linear burn adds less 255", kBlendLinearBurn, 0, {100, 200, 250}, {100, 100, 200}, {0, 45, 195}},
      {"burn shadows", kBlendToneBurn, 0, {40, 255, 128}, {9, 9, 9}, {0, 255, 98}},
      {"burn shadows, range 7 as 1", kBlendToneBurn, 7, {40, 255, 128}, {9, 9, 9}, {0, 255, 98}},
      {"burn highlights", kBlendToneBurn, 3, {40, 255, 128}, {9, 9, 9}, {32, 205, 103}},
      {"dodge highlights", kBlendToneDodge, 3, {206, 230, 128}, {9, 9, 9}, {255, 255, 159}},
      {"dodge midtones", kBlendToneDodge, 2, {0, 64, 255}, {9, 9, 9}, {0, 89, 255}},
  };
  for (const auto& c : cases) {
    LayerBlend operation = Mode(c.mode);
    operation.toneRange = c.toneRange;
    RowProcessor processor;
    EXPECT_EQ(Blend(operation, PF::Bgr24, c.base, PF::Bgr24, c.layer, 1, &processor), c.expected) << c.name;
    EXPECT_FALSE(processor.IsConverted()) << c.name;
    // The grey row is fed the G channel of the case, so it must give the same byte as the middle
    // colour channel.
    EXPECT_EQ(Blend(operation, PF::Grey8, {c.base[1]}, PF::GreyAlpha16, {c.layer[1], 255}, 1, &processor),
              Bytes{c.expected[1]})
        << c.name;
    EXPECT_FALSE(processor.IsConverted()) << c.name;
  }

  // Half the opacity moves half way; the alpha is left as it is.
  LayerBlend dodge = Mode(kBlendToneDodge, 128);
  dodge.toneRange = 3;
  // The curve takes 128 to 159, and 128 / 255 of that step of 31 gives 144. The zero channels stay
  // 0, because this curve maps 0 to 0.
  EXPECT_EQ(Blend(dodge, PF::Bgra32, {128, 0, 0, 255}, PF::Bgra32, {9, 9, 9, 255}, 1), (Bytes{144, 0, 0, 255}));
}

// Over a partly transparent base the last division by the base alpha can
// pass 255; the channel is stored as 255 rather than wrapped.
TEST_F(LayerBlendTest, SpecialModesClampOverPartialBaseAlpha)
{
  // The alpha must stay 10 although the layer is opaque; a normal blend would raise it to 255.
  for (std::int32_t mode : {kBlendLinearBurn, kBlendToneDodge, kBlendToneBurn}) {
    LayerBlend operation = Mode(mode);
    EXPECT_EQ(Blend(operation, PF::Bgra32, {255, 255, 255, 10}, PF::Bgra32, {255, 255, 255, 255}, 1),
              (Bytes{255, 255, 255, 10}))
        << "mode " << mode;
  }
  // Onto a transparent base they give 0.
  LayerBlend dodge = Mode(kBlendLinearDodge);
  EXPECT_EQ(Blend(dodge, PF::Bgra32, {50, 60, 70, 0}, PF::Bgra32, {255, 255, 255, 255}, 1), (Bytes{0, 0, 0, 0}));
}

// Checks the curves directly, without a processor. The sample positions include the pairs 49, 50
// and 205, 206, which enclose the steps where the range 1 burn curve leaves 0 and the range 3
// dodge curve reaches 255.
TEST_F(LayerBlendTest, ToneCurves)
{
  const int index[] = {0, 32, 49, 50, 64, 128, 192, 205, 206, 255};
  const struct {
    bool dodge;
    int range;
    int values[10];
  } curves[] = {
      {false, 1, {0, 0, 0, 1, 18, 98, 177, 193, 195, 255}},
      {false, 2, {0, 21, 33, 34, 45, 103, 174, 189, 190, 255}},
      {false, 3, {0, 26, 39, 40, 51, 103, 154, 165, 166, 205}},
      {true, 1, {50, 76, 89, 90, 102, 153, 205, 215, 216, 255}},
      {true, 2, {0, 54, 74, 75, 89, 149, 203, 214, 215, 255}},
      {true, 3, {0, 39, 60, 62, 79, 159, 238, 254, 255, 255}},
  };
  for (const auto& c : curves) {
    LayerBlend operation(c.dodge ? kBlendToneDodge : kBlendToneBurn);
    operation.toneRange = c.range;
    const std::uint8_t* curve = c.dodge ? GetToneDodgeCurve(operation) : GetToneBurnCurve(operation);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(curve[index[i]], c.values[i]) << (c.dodge ? "dodge " : "burn ") << c.range << " at " << index[i];
    // A curve must not fall anywhere, otherwise a lighter base pixel could come out darker than
    // its darker neighbour. This also covers the positions between the samples.
    for (int i = 1; i < 256; ++i)
      EXPECT_LE(curve[i - 1], curve[i]) << (c.dodge ? "dodge " : "burn ") << c.range << " at " << i;
    if (c.range == 1) {
      // Any range other than 1, 2 or 3 must return the very curve of range 1, compared by address
      // and not just by content.
      for (int other : {0, -1, 4, 1000}) {
        operation.toneRange = other;
        EXPECT_EQ(c.dodge ? GetToneDodgeCurve(operation) : GetToneBurnCurve(operation), curve) << other;
      }
    }
  }
}

TEST_F(LayerBlendTest, SpecialModesReachOtherFormatsThroughWorkingRows)
{
  RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  for (std::int32_t mode : {kBlendBehind, kBlendLinearDodge, kBlendLinearBurn, kBlendToneDodge, kBlendToneBurn}) {
    LayerBlend operation = Mode(mode);
    RowProcessor processor;
    const Bytes blended = Blend(operation, PF::Indexed8, {0, 1}, PF::Indexed8, {1, 1}, 2, &processor, {}, palette, 2);
    EXPECT_TRUE(processor.IsConverted()) << mode;
    EXPECT_EQ(processor.GetWorkingFormat(), PF::Bgr24) << mode;
    // The operation is still bound here, so the null comes from the mode having no channel formula
    // and not from an earlier unbinding.
    EXPECT_EQ(operation.GetChannelFormula(), nullptr);
    // White stays white; black under white becomes white only by linear
    // dodge (the shadow dodge curve lifts it to 50, still nearest black).
    const std::uint8_t black = mode == kBlendLinearDodge ? 1 : 0;
    EXPECT_EQ(blended, (Bytes{black, 1})) << mode;

    RowProcessor mixed;
    // The blended bytes are dropped on purpose. The call only shows that a grey layer on a colour
    // base also needs converting in these modes.
    Blend(operation, PF::Bgr24, {0, 0, 0}, PF::Grey8, {9}, 1, &mixed);
    EXPECT_TRUE(mixed.IsConverted()) << mode;
  }
}

// A mode without rows must bind the no-op and leave the base unchanged instead of failing. The
// same must happen to table-driven modes once the library is shut down.
TEST_F(LayerBlendTest, ModesWithoutRowsAndStoppedTablesLeaveTheBase)
{
  for (std::int32_t mode : {30, -1, 24, 252}) {
    LayerBlend operation = Mode(mode);
    RowProcessor processor;
    EXPECT_EQ(Blend(operation, PF::Bgra32, {1, 2, 3, 4}, PF::Bgra32, {9, 9, 9, 255}, 1, &processor),
              (Bytes{1, 2, 3, 4}))
        << mode;
    EXPECT_TRUE(processor.IsNoOpBound()) << mode;
  }
  LayerBlend unnamed;
  EXPECT_EQ(unnamed.mode, kBlendModeNone);

  // Without the library tables only the table-free rows bind.
  ShutdownImagingLibrary();
  for (std::int32_t mode : {kBlendMultiply, kBlendBehind, kBlendLinearDodge}) {
    LayerBlend operation = Mode(mode);
    RowProcessor processor;
    EXPECT_EQ(Blend(operation, PF::Bgra32, {1, 2, 3, 4}, PF::Bgra32, {9, 9, 9, 255}, 1, &processor),
              (Bytes{1, 2, 3, 4}))
        << mode;
    EXPECT_TRUE(processor.IsNoOpBound()) << mode;
  }
  // Normal blending onto Bgr24 works without the library tables, so it still gives 64, the value
  // expected with the tables loaded.
  LayerBlend normal = Mode(kBlendNormal, 128);
  EXPECT_EQ(Blend(normal, PF::Bgr24, {0, 0, 0}, PF::Bgra32, {255, 255, 255, 128}, 1), (Bytes{64, 64, 64}));
}

// Binding stores the mode's formula and the tables in the operation, and unbinding or destroying
// the processor clears the formula. The inner scope exists to make that destructor run before the
// last check.
TEST_F(LayerBlendTest, BindingKeepsTheFormulaUntilUnbound)
{
  Bytes base = Base(), layer = Layer();
  RowRecord record;
  record.destination = Side(PF::Bgr24, base.data(), 1);
  record.source = Side(PF::Bgr24, layer.data(), 1);
  record.count = 1;

  LayerBlend overlay(kBlendOverlay);
  EXPECT_EQ(overlay.GetChannelFormula(), nullptr);
  {
    RowProcessor processor(&overlay, record);
    ASSERT_EQ(overlay.GetChannelFormula(), GetBlendChannelFormula(kBlendOverlay));
    EXPECT_EQ(overlay.GetBoundTables().product, GetProductTable());
    const BlendChannelFormula& formula = *overlay.GetChannelFormula();
    ASSERT_NE(formula.byte, nullptr);
    // The two pixel values are base, then layer: swapped, overlay would give 189 and not 156. The
    // last two arguments weigh the blend, so 0 and 255 return the base value of 100.
    EXPECT_EQ(formula.byte(overlay.GetBoundTables(), 100, 200, 255, 0), 156);
    EXPECT_EQ(formula.byte(overlay.GetBoundTables(), 100, 200, 0, 255), 100);
    processor.Unbind();
    EXPECT_EQ(overlay.GetChannelFormula(), nullptr);
    processor.Bind(&overlay, record);
    EXPECT_NE(overlay.GetChannelFormula(), nullptr);
  }
  EXPECT_EQ(overlay.GetChannelFormula(), nullptr); // the processor's destructor unbinds

  // The three shapes, and modes without a formula.
  EXPECT_NE(GetBlendChannelFormula(kBlendHlsLuminosity)->model, nullptr);
  EXPECT_NE(GetBlendChannelFormula(kBlendHlsLuminosity)->toModel, nullptr);
  EXPECT_NE(GetBlendChannelFormula(kBlendColorDodge)->inPlace, nullptr);
  // Normal, dissolve, behind, the linear and tone modes and undefined numbers must yield null, so
  // callers have to test the pointer before using it.
  for (std::int32_t mode : {0, 6, 9, 21, 22, 23, 253, 254, 30})
    EXPECT_EQ(GetBlendChannelFormula(mode), nullptr) << mode;

  BlendIfRanges ranges;
  // The numeric settings get different values, so a clone that mixed up two fields would be
  // caught.
  LayerBlend original(kBlendToneBurn);
  original.opacity = 77;
  original.blendIf = &ranges;
  original.keepDestinationAlpha = true;
  original.dissolveXStep = 3;
  original.dissolveXOffset = 4;
  original.dissolveYOffset = 5;
  original.toneRange = 2;
  original.spare = 6;
  const std::unique_ptr<RowOperation> clone = original.Clone();
  // The kind must be confirmed first, because the static_cast below is valid only if the clone
  // really is a LayerBlend.
  ASSERT_EQ(clone->GetKind(), RowOperation::kLayerBlend);
  const LayerBlend& copy = static_cast<const LayerBlend&>(*clone);
  EXPECT_EQ(copy.mode, kBlendToneBurn);
  EXPECT_EQ(copy.opacity, 77);
  // The clone shares the caller's ranges and does not copy them, so they must outlive both
  // operations.
  EXPECT_EQ(copy.blendIf, &ranges);
  EXPECT_TRUE(copy.keepDestinationAlpha);
  EXPECT_EQ(copy.dissolveXStep, 3);
  EXPECT_EQ(copy.dissolveXOffset, 4);
  EXPECT_EQ(copy.dissolveYOffset, 5);
  EXPECT_EQ(copy.toneRange, 2);
  EXPECT_EQ(copy.spare, 6);
}

// Asks whether a pair has a direct row. A false answer does not rule blending out: Grey8 under
// Bgr24 is false here and still blends through a working format. Preferring MMX accepts a pair
// without insisting on it, while demanding MMX fails for the Bgra32 pair.
TEST_F(LayerBlendTest, BlendablePairs)
{
  EXPECT_TRUE(IsBlendablePair(PF::Bgr24, PF::Bgra32, kRowVariantPreferMmx));
  EXPECT_TRUE(IsBlendablePair(PF::Bgra32, PF::Bgr24, kRowVariantPlain));
  EXPECT_TRUE(IsBlendablePair(PF::Grey8, PF::GreyAlpha16, kRowVariantPreferMmx));
  EXPECT_FALSE(IsBlendablePair(PF::Bgra32, PF::Bgra32, kRowVariantMmx));
  EXPECT_FALSE(IsBlendablePair(PF::Grey8, PF::Bgr24, kRowVariantPlain));
  EXPECT_FALSE(IsBlendablePair(PF::PremultipliedBgra32, PF::Bgra32, kRowVariantPlain));
  EXPECT_FALSE(IsBlendablePair(PF::Indexed8, PF::Indexed8, kRowVariantPlain));
  ShutdownImagingLibrary();
  // The answer also depends on the loaded tables, so after shutdown a pair of two plain Bgra32
  // rows is refused.
  EXPECT_FALSE(IsBlendablePair(PF::Bgra32, PF::Bgra32, kRowVariantPlain));
}

} // namespace
