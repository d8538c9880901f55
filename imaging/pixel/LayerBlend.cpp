// The blend rows of modes 0 to 20, the formulas behind them, the blend-if
// weights, and the binding of LayerBlend. The special modes (behind, linear
// dodge and burn, dodge and burn by tone range) are in SpecialBlendModes.cpp.
//
// Notation of the comments: d, s base and layer values of one channel, dA, sA
// their alphas, o the opacity, P[x] the product table (x / 255 rounded),
// Q[a][b] the quotient table (a / b in 16.16).
#include "imaging/pixel/LayerBlend.h"

#include "imaging/core/ColorSpace.h"
#include "imaging/pixel/CompositeOperation.h"
#include "imaging/pixel/PixelEngine.h"

#include <algorithm>
#include <cstdlib>

using namespace layer_blend_detail;

namespace {

// (30 R + 59 G + 11 B) / 100 of a B, G, R pixel.
inline int BlendIfLuminance(const std::uint8_t* bgr)
{
  return (59 * bgr[1] + 30 * bgr[2] + 11 * bgr[0]) / 100;
}

// Byte formulas. The mode's value F is mixed with d by the weight:
// P[F × w + d × (255 - w)]; difference mixes the layer instead.

struct DarkenFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int w, int iw)
  {
    return t.Product(std::min(d, s) * w + d * iw);
  }
};

struct LightenFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int w, int iw)
  {
    return t.Product(std::max(d, s) * w + d * iw);
  }
};

struct MultiplyFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int w, int iw)
  {
    return t.Product(t.Product(d * s) * w + d * iw);
  }
};

struct ScreenFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int w, int iw)
  {
    return t.Product((255 - t.Product((255 - d) * (255 - s))) * w + d * iw);
  }
};

// Overlay and hard light are one curve with the roles swapped: doubled
// multiply where the deciding value is dark, doubled screen where it is light.
inline int OverlayCurve(int deciding, int other)
{
  // Both sides computed, then chosen: on photographs the test is a coin
  // toss that a branch would mispredict.
  const int dark = (deciding * other) >> 7;
  const int light = 255 - (((255 - deciding) * (255 - other)) >> 7);
  return deciding < 128 ? dark : light;
}

struct OverlayFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int w, int iw)
  {
    return t.Product(OverlayCurve(d, s) * w + d * iw);
  }
};

struct HardLightFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int w, int iw)
  {
    return t.Product(OverlayCurve(s, d) * w + d * iw);
  }
};

struct DifferenceFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int w, int)
  {
    return static_cast<std::uint8_t>(std::abs(d - t.Product(s * w)));
  }
};

struct ExclusionFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int w, int iw)
  {
    return t.Product(t.Product((255 - s) * d + (255 - d) * s) * w + d * iw);
  }
};

// Model formulas: triples are (hue, chroma or saturation, luma or
// lightness) in the x16 scale of ColorSpace.h.

struct LumaModel {
  static void ToModel(int r, int g, int b, int triple[3])
  {
    RgbToHueChromaLuma(r, g, b, triple[0], triple[1], triple[2]);
  }
  static void ToBgr(const int triple[3], std::uint8_t bgr[3])
  {
    HueChromaLumaToRgb(triple[0], triple[1], triple[2], bgr[2], bgr[1], bgr[0]);
  }
};

struct HlsModel {
  static void ToModel(int r, int g, int b, int triple[3]) { RgbToHls16(r, g, b, triple[0], triple[1], triple[2]); }
  static void ToBgr(const int triple[3], std::uint8_t bgr[3])
  {
    HlsToRgb16(triple[0], triple[1], triple[2], bgr[2], bgr[1], bgr[0]);
  }
};

// Which of the three parts come from the layer.
template <class Model, bool kLayerHue, bool kLayerChroma, bool kLayerLuma> struct ModelFormula {
  using ModelType = Model;
  static void Apply(const int base[3], const int layer[3], std::uint8_t bgr[3])
  {
    const int triple[3] = {kLayerHue ? layer[0] : base[0], kLayerChroma ? layer[1] : base[1],
                           kLayerLuma ? layer[2] : base[2]};
    Model::ToBgr(triple, bgr);
  }
};

using HueFormula = ModelFormula<LumaModel, true, false, false>;
using SaturationFormula = ModelFormula<LumaModel, false, true, false>;
using ColorFormula = ModelFormula<LumaModel, true, true, false>;
using HlsHueFormula = ModelFormula<HlsModel, true, false, false>;
using HlsSaturationFormula = ModelFormula<HlsModel, false, true, false>;
using HlsColorFormula = ModelFormula<HlsModel, true, true, false>;
using HlsLuminosityFormula = ModelFormula<HlsModel, false, false, true>;

// In-place formulas: (d, s, base weight bw = dA × 255 / newA, weighted layer
// alpha a, newA, dA) to the new base byte.

struct ColorDodgeFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int bw, int a, int, int)
  {
    if (d * bw == 0)
      return 0;
    const int e = t.Product(s * a);
    if (e == 255)
      return 255;
    return static_cast<std::uint8_t>(std::min(255, d * bw / (255 - e)));
  }
};

struct ColorBurnFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int bw, int a, int, int)
  {
    if ((255 - d) * bw == 0)
      return 255;
    const int e = t.Product((255 - s) * a);
    if (e == 255)
      return 0;
    const int q = (255 - d) * bw / (255 - e);
    return static_cast<std::uint8_t>(q > 255 ? 0 : 255 - q);
  }
};

struct SoftLightFormula {
  static std::uint8_t Apply(const BlendTables& t, int d, int s, int, int a, int newA, int dA)
  {
    const int k = t.Quotient(a, newA);
    const int m = t.Product((d - 128) * dA + 32640);
    const int v = s <= 128 ? t.Product((255 - 2 * s) * t.Product(m * m) + 2 * s * m)
                           : t.Product(2 * (s - 128) * t.squareRoot[m] + 2 * (255 - s) * m);
    return static_cast<std::uint8_t>((v * k + d * (65536 - k)) >> 16);
  }
};

template <class F> std::uint8_t ByteFormulaEntry(const BlendTables& t, int d, int s, int w, int iw)
{
  return F::Apply(t, d, s, w, iw);
}

template <class F>
void InPlaceFormulaEntry(const BlendTables& t, std::uint8_t* base, const std::uint8_t* layer, int bw, int a, int newA,
                         int dA)
{
  *base = F::Apply(t, *base, *layer, bw, a, newA, dA);
}

template <class F> constexpr BlendChannelFormula kByteFormula{&ByteFormulaEntry<F>, nullptr, nullptr, nullptr};
template <class F> constexpr BlendChannelFormula kModelFormula{nullptr, &F::ModelType::ToModel, &F::Apply, nullptr};
template <class F> constexpr BlendChannelFormula kInPlaceFormula{nullptr, nullptr, nullptr, &InPlaceFormulaEntry<F>};

// Rows. kChannels is 3 for colour rows (B, G, R) and 1 for grey rows; the
// formula is a template argument so the per-channel step is inlined.

// Mode 0: a = W(P[sA × o]); newA = dA + P[(255 - dA) × a]; each channel
// moves from d towards s by a / newA.
template <int kChannels> void NormalRow(RowOperation* operation, const RowRecord& r)
{
  const LayerBlend& op = AsBlend(operation);
  BlendTables t;
  if (!GetRowTables(op, t))
    return;
  const int o = ClampOpacity(op.opacity);
  const bool keepAlpha = op.keepDestinationAlpha;
  ForEachBlendPixel<kChannels>(r, [&](int, std::uint8_t* d, const std::uint8_t* s, std::uint8_t* baseAlpha, int sA) {
    const int dA = baseAlpha ? *baseAlpha : 255;
    const int a = BlendIfWeight<kChannels>(op.blendIf, t, s, sA, d, dA, t.Product(sA * o));
    if (a == 0)
      return;
    const int newA = dA + t.Product((255 - dA) * a);
    const int k = t.Quotient(a, newA);
    for (int ch = 0; ch < kChannels; ++ch)
      d[ch] = static_cast<std::uint8_t>((d[ch] * (65536 - k) + s[ch] * k + 32768) >> 16);
    if (baseAlpha && !keepAlpha)
      *baseAlpha = static_cast<std::uint8_t>(newA);
  });
}

// Mode 0 for a Bgr24 base and a Bgra32 layer below full opacity: a plain
// mix by scale(sA × o), no tables.
void NormalOpacityRow(RowOperation* operation, const RowRecord& r)
{
  const int o = ClampOpacity(AsBlend(operation).opacity);
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, d += 3, s += 4) {
    const int x = s[3] * o;
    const int m = 257 * ((x + (x >> 8) + 128) >> 8);
    for (int ch = 0; ch < 3; ++ch)
      d[ch] = static_cast<std::uint8_t>(d[ch] + (((s[ch] - d[ch]) * m + 256) >> 16));
  }
}

// The shared frame of the general and model rows: o' = W(o); a = P[sA × o'];
// newA = dA + P[(255 - dA) × a]. Where the base is not transparent the
// mode's value f enters both sides of the mix: the layer side vL =
// P[s × (255 - dA) + f × dA] and the base side vB = P[f × sA + d × (255 - sA)];
// then each channel moves from vB towards vL by a / newA.
template <int kChannels, class PerPixel> void FormulaRow(const LayerBlend& op, const RowRecord& r, PerPixel&& values)
{
  BlendTables t;
  if (!GetRowTables(op, t))
    return;
  const int o = ClampOpacity(op.opacity);
  const bool keepAlpha = op.keepDestinationAlpha;
  ForEachBlendPixel<kChannels>(r, [&](int, std::uint8_t* d, const std::uint8_t* s, std::uint8_t* baseAlpha, int sA) {
    const int dA = baseAlpha ? *baseAlpha : 255;
    const int w = BlendIfWeight<kChannels>(op.blendIf, t, s, sA, d, dA, o);
    const int a = t.Product(sA * w);
    if (a == 0)
      return;
    const int newA = dA + t.Product((255 - dA) * a);
    const int k = t.Quotient(a, newA);
    std::uint8_t f[kChannels] = {};
    if (dA != 0)
      values(t, d, s, w, f);
    for (int ch = 0; ch < kChannels; ++ch) {
      int vL = s[ch], vB = d[ch];
      if (dA != 0) {
        vL = t.Product(s[ch] * (255 - dA) + f[ch] * dA);
        vB = t.Product(f[ch] * sA + d[ch] * (255 - sA));
      }
      d[ch] = static_cast<std::uint8_t>((vB * (65536 - k) + vL * k + 32768) >> 16);
    }
    if (baseAlpha && !keepAlpha)
      *baseAlpha = static_cast<std::uint8_t>(newA);
  });
}

// Modes 1, 2, 7, 8, 10, 11, 13, 16.
template <int kChannels, class F> void GeneralRow(RowOperation* operation, const RowRecord& r)
{
  FormulaRow<kChannels>(AsBlend(operation), r,
                        [](const BlendTables& t, const std::uint8_t* d, const std::uint8_t* s, int w, std::uint8_t* f) {
                          for (int ch = 0; ch < kChannels; ++ch)
                            f[ch] = F::Apply(t, d[ch], s[ch], w, 255 - w);
                        });
}

// Modes 3, 4, 5, 17 to 20, colour only: the mode's colour F, mixed with the
// base by the weight, is the value f.
template <class F> void ModelRow(RowOperation* operation, const RowRecord& r)
{
  using Model = typename F::ModelType;
  FormulaRow<3>(AsBlend(operation), r,
                [](const BlendTables& t, const std::uint8_t* d, const std::uint8_t* s, int w, std::uint8_t* f) {
                  int base[3], layer[3];
                  Model::ToModel(d[2], d[1], d[0], base);
                  Model::ToModel(s[2], s[1], s[0], layer);
                  std::uint8_t mixed[3];
                  F::Apply(base, layer, mixed);
                  for (int ch = 0; ch < 3; ++ch)
                    f[ch] = t.Product(d[ch] * (255 - w) + mixed[ch] * w);
                });
}

// Mode 6, colour only: the hue and chroma of the normal mix of layer over
// base, with the luma of base and layer weighted by their shares.
void LuminosityRow(RowOperation* operation, const RowRecord& r)
{
  const LayerBlend& op = AsBlend(operation);
  BlendTables t;
  if (!GetRowTables(op, t))
    return;
  const int o = ClampOpacity(op.opacity);
  const bool keepAlpha = op.keepDestinationAlpha;
  ForEachBlendPixel<3>(r, [&](int, std::uint8_t* d, const std::uint8_t* s, std::uint8_t* baseAlpha, int sA) {
    const int dA = baseAlpha ? *baseAlpha : 255;
    const int a = BlendIfWeight<3>(op.blendIf, t, s, sA, d, dA, t.Product(sA * o));
    if (a != 0 && dA == 0) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    } else if (a != 0) {
      const int c = t.Product((255 - dA) * a);
      const int k = t.Quotient(c, dA + c);
      int mixed[3];
      for (int ch = 0; ch < 3; ++ch)
        mixed[ch] = (s[ch] * k + d[ch] * (65536 - k) + 32768) >> 16;
      int hue, chroma, ignored, baseLuma, layerLuma;
      RgbToHueChromaLuma(mixed[2], mixed[1], mixed[0], hue, chroma, ignored);
      RgbToHueChromaLuma(d[2], d[1], d[0], ignored, ignored, baseLuma);
      RgbToHueChromaLuma(s[2], s[1], s[0], ignored, ignored, layerLuma);
      const int baseWeight = t.Product((255 - a) * dA);
      const int luma = (baseWeight * baseLuma + a * layerLuma) / (a + baseWeight);
      HueChromaLumaToRgb(hue, chroma, luma, d[2], d[1], d[0]);
    }
    if (baseAlpha && !keepAlpha)
      *baseAlpha = static_cast<std::uint8_t>(dA + t.Product((255 - dA) * a));
  });
}

// Modes 12, 14, 15: the formula rewrites each base byte.
template <int kChannels, class F> void DodgeBurnRow(RowOperation* operation, const RowRecord& r)
{
  const LayerBlend& op = AsBlend(operation);
  BlendTables t;
  if (!GetRowTables(op, t))
    return;
  const int o = ClampOpacity(op.opacity);
  const bool keepAlpha = op.keepDestinationAlpha;
  ForEachBlendPixel<kChannels>(r, [&](int, std::uint8_t* d, const std::uint8_t* s, std::uint8_t* baseAlpha, int sA) {
    const int dA = baseAlpha ? *baseAlpha : 255;
    const int w = BlendIfWeight<kChannels>(op.blendIf, t, s, sA, d, dA, o);
    const int a = t.Product(sA * w);
    if (a == 0)
      return;
    const int newA = dA + t.Product((255 - dA) * a);
    const int bw = dA * 255 / newA;
    for (int ch = 0; ch < kChannels; ++ch)
      d[ch] = F::Apply(t, d[ch], s[ch], bw, a, newA, dA);
    if (baseAlpha && !keepAlpha)
      *baseAlpha = static_cast<std::uint8_t>(newA);
  });
}

inline int Wrap128(long long value)
{
  return static_cast<int>(((value % 128) + 128) % 128);
}

// Mode 9: the layer pixel replaces the base pixel where its weighted alpha
// reaches the noise table's byte for the pixel's position.
template <int kChannels> void DissolveRow(RowOperation* operation, const RowRecord& r)
{
  const LayerBlend& op = AsBlend(operation);
  BlendTables t;
  if (!GetRowTables(op, t))
    return;
  const int o = ClampOpacity(op.opacity);
  const bool keepAlpha = op.keepDestinationAlpha;
  const std::uint8_t* noise =
      t.noise + Wrap128(static_cast<long long>(op.dissolveYOffset) + r.destination.y) * kNoiseTableSide;
  int column = Wrap128(static_cast<long long>(op.dissolveXOffset) + r.destination.x);
  const int step = Wrap128(op.dissolveXStep);
  ForEachBlendPixel<kChannels>(r, [&](int, std::uint8_t* d, const std::uint8_t* s, std::uint8_t* baseAlpha, int sA) {
    const int dA = baseAlpha ? *baseAlpha : 255;
    const int a = BlendIfWeight<kChannels>(op.blendIf, t, s, sA, d, dA, t.Product(sA * o));
    if (a != 0 && a >= noise[column]) {
      for (int ch = 0; ch < kChannels; ++ch)
        d[ch] = s[ch];
      if (baseAlpha && !keepAlpha)
        *baseAlpha = 255;
    }
    column = (column + step) & 127;
  });
}

template <class F> RowFunction GeneralRowFor(bool colour)
{
  return colour ? &GeneralRow<3, F> : &GeneralRow<1, F>;
}

template <class F> RowFunction DodgeBurnRowFor(bool colour)
{
  return colour ? &DodgeBurnRow<3, F> : &DodgeBurnRow<1, F>;
}

template <class F> RowFunction ModelRowFor(bool colour)
{
  return colour ? &ModelRow<F> : &NoOpRowFunction;
}

bool IsSpecialMode(std::int32_t mode)
{
  return mode == kBlendBehind || mode == kBlendLinearDodge || mode == kBlendLinearBurn || mode == kBlendToneDodge ||
         mode == kBlendToneBurn;
}

RowFunction SelectSpecialRow(std::int32_t mode, std::int32_t destinationFormat, std::int32_t sourceFormat)
{
  switch (mode) {
  case kBlendBehind:
    return SelectBehindRow(destinationFormat, sourceFormat);
  case kBlendLinearDodge:
    return SelectLinearDodgeRow(destinationFormat, sourceFormat);
  case kBlendLinearBurn:
    return SelectLinearBurnRow(destinationFormat, sourceFormat);
  case kBlendToneDodge:
    return SelectToneDodgeRow(destinationFormat, sourceFormat);
  case kBlendToneBurn:
    return SelectToneBurnRow(destinationFormat, sourceFormat);
  default:
    return nullptr;
  }
}

} // namespace

// Blend-if weights

int layer_blend_detail::ColorBlendIfWeight(const BlendIfRanges& ranges, const BlendTables& tables,
                                           const std::uint8_t* layer, int layerAlpha, const std::uint8_t* base,
                                           int baseAlpha, int x)
{
  int w = 255;
  if (!ranges.flags[BlendIfRanges::kSkipLayerLuminance] && layerAlpha != 0)
    w = ranges.tables[BlendIfRanges::kLayerLuminance][BlendIfLuminance(layer)];
  if (!ranges.flags[BlendIfRanges::kSkipBaseLuminance] && baseAlpha != 0)
    w = tables.Product(ranges.tables[BlendIfRanges::kBaseLuminance][BlendIfLuminance(base)] * w);
  if (layerAlpha != 0) {
    w = tables.Product(ranges.tables[BlendIfRanges::kLayerR][layer[2]] * w);
    w = tables.Product(w * ranges.tables[BlendIfRanges::kLayerG][layer[1]]);
    w = tables.Product(w * ranges.tables[BlendIfRanges::kLayerB][layer[0]]);
  }
  if (baseAlpha != 0) {
    w = tables.Product(ranges.tables[BlendIfRanges::kBaseR][base[2]] * w);
    w = tables.Product(w * ranges.tables[BlendIfRanges::kBaseG][base[1]]);
    w = tables.Product(w * ranges.tables[BlendIfRanges::kBaseB][base[0]]);
  }
  return tables.Product(w * x);
}

int layer_blend_detail::GreyBlendIfWeight(const BlendIfRanges& ranges, const BlendTables& tables,
                                          const std::uint8_t* layer, int layerAlpha, const std::uint8_t* base,
                                          int baseAlpha, int x)
{
  int w = 255;
  if (layerAlpha != 0)
    w = ranges.tables[BlendIfRanges::kLayerR][*layer];
  if (baseAlpha != 0)
    w = tables.Product(ranges.tables[BlendIfRanges::kBaseR][*base] * w);
  return tables.Product(w * x);
}

// Tables and formulas

BlendTables BlendTables::Installed()
{
  BlendTables tables;
  tables.product = GetProductTable();
  tables.quotient = GetQuotientTable();
  tables.squareRoot = GetSquareRootTable();
  tables.noise = GetNoiseTable();
  return tables;
}

const BlendChannelFormula* GetBlendChannelFormula(std::int32_t mode)
{
  switch (mode) {
  case kBlendDarken:
    return &kByteFormula<DarkenFormula>;
  case kBlendLighten:
    return &kByteFormula<LightenFormula>;
  case kBlendMultiply:
    return &kByteFormula<MultiplyFormula>;
  case kBlendScreen:
    return &kByteFormula<ScreenFormula>;
  case kBlendOverlay:
    return &kByteFormula<OverlayFormula>;
  case kBlendHardLight:
    return &kByteFormula<HardLightFormula>;
  case kBlendDifference:
    return &kByteFormula<DifferenceFormula>;
  case kBlendExclusion:
    return &kByteFormula<ExclusionFormula>;
  case kBlendHue:
    return &kModelFormula<HueFormula>;
  case kBlendSaturation:
    return &kModelFormula<SaturationFormula>;
  case kBlendColor:
    return &kModelFormula<ColorFormula>;
  case kBlendHlsHue:
    return &kModelFormula<HlsHueFormula>;
  case kBlendHlsSaturation:
    return &kModelFormula<HlsSaturationFormula>;
  case kBlendHlsColor:
    return &kModelFormula<HlsColorFormula>;
  case kBlendHlsLuminosity:
    return &kModelFormula<HlsLuminosityFormula>;
  case kBlendSoftLight:
    return &kInPlaceFormula<SoftLightFormula>;
  case kBlendColorDodge:
    return &kInPlaceFormula<ColorDodgeFormula>;
  case kBlendColorBurn:
    return &kInPlaceFormula<ColorBurnFormula>;
  default:
    return nullptr;
  }
}

// Row choice

bool IsBlendablePair(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant)
{
  if (variant == kRowVariantMmx || !GetProductTable())
    return false;
  return (IsColorFormat(destinationFormat) && IsColorFormat(sourceFormat)) ||
         (IsGreyFormat(destinationFormat) && IsGreyFormat(sourceFormat));
}

RowFunction SelectBlendRow(const LayerBlend& operation, std::int32_t destinationFormat)
{
  const bool colour = IsColorFormat(destinationFormat);
  switch (operation.mode) {
  case kBlendNormal:
    return colour ? &NormalRow<3> : &NormalRow<1>;
  case kBlendDarken:
    return GeneralRowFor<DarkenFormula>(colour);
  case kBlendLighten:
    return GeneralRowFor<LightenFormula>(colour);
  case kBlendHue:
    return ModelRowFor<HueFormula>(colour);
  case kBlendSaturation:
    return ModelRowFor<SaturationFormula>(colour);
  case kBlendColor:
    return ModelRowFor<ColorFormula>(colour);
  case kBlendLuminosity:
    return colour ? &LuminosityRow : &NoOpRowFunction;
  case kBlendMultiply:
    return GeneralRowFor<MultiplyFormula>(colour);
  case kBlendScreen:
    return GeneralRowFor<ScreenFormula>(colour);
  case kBlendDissolve:
    return colour ? &DissolveRow<3> : &DissolveRow<1>;
  case kBlendOverlay:
    return GeneralRowFor<OverlayFormula>(colour);
  case kBlendHardLight:
    return GeneralRowFor<HardLightFormula>(colour);
  case kBlendSoftLight:
    return DodgeBurnRowFor<SoftLightFormula>(colour);
  case kBlendDifference:
    return GeneralRowFor<DifferenceFormula>(colour);
  case kBlendColorDodge:
    return DodgeBurnRowFor<ColorDodgeFormula>(colour);
  case kBlendColorBurn:
    return DodgeBurnRowFor<ColorBurnFormula>(colour);
  case kBlendExclusion:
    return GeneralRowFor<ExclusionFormula>(colour);
  case kBlendHlsHue:
    return ModelRowFor<HlsHueFormula>(colour);
  case kBlendHlsSaturation:
    return ModelRowFor<HlsSaturationFormula>(colour);
  case kBlendHlsColor:
    return ModelRowFor<HlsColorFormula>(colour);
  case kBlendHlsLuminosity:
    return ModelRowFor<HlsLuminosityFormula>(colour);
  default:
    return &NoOpRowFunction;
  }
}

// LayerBlend

std::unique_ptr<RowOperation> LayerBlend::Clone() const
{
  return std::unique_ptr<RowOperation>(new LayerBlend(*this));
}

void LayerBlend::Bind(RowProcessor* binding, const RowRecord& record, int variant, int flags)
{
  tables_ = BlendTables::Installed();
  const std::int32_t destination = record.destination.format;
  const std::int32_t source = record.source.format;

  if (IsSpecialMode(mode)) {
    channelFormula_ = nullptr;
    // Their rows index the tables without a fallback, so a stopped engine
    // binds nothing rather than a row that would read null tables.
    const RowFunction row = tables_.IsComplete() ? SelectSpecialRow(mode, destination, source) : nullptr;
    SetBinding(binding, this, row ? row : &NoOpRowFunction);
    return;
  }

  const bool blendIfActive = blendIf && blendIf->activeCount > 0;
  if (mode == kBlendNormal && destination == PixelFormat::Bgr24 && source == PixelFormat::Bgra32 && !blendIfActive) {
    channelFormula_ = nullptr;
    const RowFunction row = ClampOpacity(opacity) == 255 ? LookupRowFunction(GetCompositeRowTable(kCompositeOver),
                                                                             destination, source, kRowVariantPlain)
                                                         : &NormalOpacityRow;
    SetBinding(binding, this, row);
    return;
  }

  channelFormula_ = GetBlendChannelFormula(mode);
  const RowFunction row = SelectRowFunction(destination, source, variant, flags);
  SetBinding(binding, this, row ? row : &NoOpRowFunction);
}

void LayerBlend::Unbind(RowProcessor* binding)
{
  RowOperation::Unbind(binding);
  channelFormula_ = nullptr;
  tables_ = BlendTables();
}

RowFunction LayerBlend::SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                          int) const
{
  if (mode == kBlendNormal && !PixelFormat::HasAlpha(sourceFormat))
    return LookupRowFunction(GetFormatConversionTable(), destinationFormat, sourceFormat, variant);
  if (!IsBlendablePair(destinationFormat, sourceFormat, variant))
    return &NoOpRowFunction;
  return SelectBlendRow(*this, destinationFormat);
}
