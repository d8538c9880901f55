// Layer blending: lays a layer (the row record's source) over a base (the
// destination) the way a layered image editor does, with a blend mode, an
// opacity and optional blend-if ranges, on straight alpha on both sides. The
// rows work on Grey8, GreyAlpha16, Bgr24 and Bgra32 directly; every other
// format, and the grey pairs of the colour-only modes, go through the row
// processor's Bgr24 or Bgra32 working rows.
//
// The program itself sets only the mode and the opacity: it flattens alpha
// images onto a colour (normal), lays watermarks, frames and shadows, and
// draws previews (normal, multiply, HLS luminosity). The other parameters are
// part of the operation's interface and keep their defaults there.
//
// A side without an alpha byte reads as opaque. Byte arithmetic goes through
// the library's product, quotient and square-root tables (PixelEngine.h),
// which the operation fetches when it is bound: without them only the
// table-free rows of the normal mode bind (an opaque layer's copy, and a
// Bgra32 layer onto a Bgr24 base).
#pragma once

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/RowOperation.h"

#include <cstddef>
#include <cstdint>
#include <memory>

enum BlendMode : std::int32_t {
  kBlendModeNone = -1, // binds to the no-op
  kBlendNormal = 0,
  kBlendDarken = 1,
  kBlendLighten = 2,
  kBlendHue = 3,        // luma model: layer hue, base chroma and luma
  kBlendSaturation = 4, // luma model: layer chroma
  kBlendColor = 5,      // luma model: layer hue and chroma
  kBlendLuminosity = 6, // luma model: layer luma
  kBlendMultiply = 7,
  kBlendScreen = 8,
  kBlendDissolve = 9,
  kBlendOverlay = 10,
  kBlendHardLight = 11,
  kBlendSoftLight = 12,
  kBlendDifference = 13,
  kBlendColorDodge = 14,
  kBlendColorBurn = 15,
  kBlendExclusion = 16,
  kBlendHlsHue = 17,
  kBlendHlsSaturation = 18,
  kBlendHlsColor = 19,
  kBlendHlsLuminosity = 20,
  kBlendBehind = 21,      // the layer goes under the base
  kBlendLinearDodge = 22, // d + s, at most 255
  kBlendLinearBurn = 23,  // d + s - 255, at least 0
  kBlendToneDodge = 253,  // the base moved towards a dodge curve of the tone range
  kBlendToneBurn = 254,   // ... towards a burn curve
};

// Blend-if ranges: per-pixel weights looked up from the layer's and the
// base's channels. The caller owns the block; nothing in the program builds
// one. Weights multiply (as bytes: w × t / 255) starting from 255.
struct BlendIfRanges {
  static constexpr int kSkipLayerLuminance = 0; // flag: leave out table 0
  static constexpr int kSkipBaseLuminance = 5;  // flag: leave out table 5
  // Tables by the channel that indexes them. Luminance here is
  // (30 R + 59 G + 11 B) / 100. Grey rows index the R tables with the grey.
  static constexpr int kLayerLuminance = 0;
  static constexpr int kLayerR = 1;
  static constexpr int kLayerG = 2;
  static constexpr int kLayerB = 3;
  static constexpr int kBaseLuminance = 5;
  static constexpr int kBaseR = 6;
  static constexpr int kBaseG = 7;
  static constexpr int kBaseB = 8;

  std::int32_t activeCount = 0;     // the ranges apply only when above 0
  std::uint8_t flags[10] = {};      // only kSkipLayerLuminance and kSkipBaseLuminance are read
  std::uint8_t tables[9][256] = {}; // table 4 is not read
};

// The library tables a bound blend reads.
struct BlendTables {
  const std::uint8_t* product = nullptr;  // [a × b] = a × b / 255 rounded
  const std::int32_t* quotient = nullptr; // [a × 256 + b] = a / b in 16.16, 0 for b = 0
  const std::uint8_t* squareRoot = nullptr;
  const std::uint8_t* noise = nullptr; // 128 × 128 bytes of 0..253

  int Product(int x) const { return product[x]; } // x up to 255 × 255
  int Quotient(int a, int b) const { return quotient[static_cast<std::size_t>(a) * 256 + static_cast<std::size_t>(b)]; }
  bool IsComplete() const { return product && quotient && squareRoot && noise; }
  // The tables installed now (all null while the pixel engine is stopped).
  static BlendTables Installed();
};

// The per-channel step of a mode, in one of three shapes:
// - byte (darken, lighten, multiply, screen, overlay, hard light,
//   difference, exclusion): the mode's value for base d and layer s, already
//   mixed with d by the weight (w and 255 - w);
// - model (hue, saturation and colour in both models, HLS luminosity): the
//   base's and the layer's colour in the mode's model (toModel), assembled
//   into a new colour written as B, G, R;
// - in place (soft light, colour dodge, colour burn): rewrites the base byte
//   from the layer byte, the base's weight in the mix (dA × 255 / newA), the
//   weighted layer alpha, the new alpha and the base alpha.
// The bound rows apply the same functions, compiled in.
struct BlendChannelFormula {
  using ByteFormula = std::uint8_t (*)(const BlendTables& tables, int base, int layer, int weight, int inverseWeight);
  using ModelConversion = void (*)(int r, int g, int b, int triple[3]);
  using ModelFormula = void (*)(const int base[3], const int layer[3], std::uint8_t bgr[3]);
  using InPlaceFormula = void (*)(const BlendTables& tables, std::uint8_t* base, const std::uint8_t* layer,
                                  int baseWeight, int layerAlpha, int newAlpha, int baseAlpha);

  ByteFormula byte = nullptr;
  ModelConversion toModel = nullptr;
  ModelFormula model = nullptr;
  InPlaceFormula inPlace = nullptr;
};

// The formula of modes 1 to 5, 7, 8 and 10 to 20; null for every other mode.
const BlendChannelFormula* GetBlendChannelFormula(std::int32_t mode);

class LayerBlend : public RowOperation {
public:
  LayerBlend() : LayerBlend(kBlendModeNone) {}
  explicit LayerBlend(std::int32_t mode) : RowOperation(kLayerBlend), mode(mode) {}

  // Every field copied; the blend-if ranges are shared, not copied.
  std::unique_ptr<RowOperation> Clone() const override;

  // Fetches the library tables and binds the mode's row for the pair:
  // - behind, linear dodge and burn, dodge and burn by tone range: their own
  //   rows for a colour pair (Bgr24, Bgra32) or a grey pair (Grey8,
  //   GreyAlpha16), else the no-op;
  // - normal with a Bgr24 base, a Bgra32 layer and no active blend-if ranges:
  //   the compositing over row at full opacity, else a plain opacity mix;
  // - otherwise the formula of the mode and SelectRowFunction's row.
  // One operation is bound to one processor at a time.
  void Bind(RowProcessor* binding, const RowRecord& record, int variant, int flags) override;
  // The base Unbind, then the formula and tables are dropped.
  void Unbind(RowProcessor* binding) override;

  // Normal with a layer without alpha: the format conversion of the pair (the
  // layer replaces the base whatever the opacity). Otherwise the mode's row
  // when IsBlendablePair allows, else the no-op.
  RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                int flags) const override;

  const BlendChannelFormula* GetChannelFormula() const { return channelFormula_; }
  const BlendTables& GetBoundTables() const { return tables_; }

  std::int32_t mode;                      // a BlendMode; values without rows bind to the no-op
  std::int32_t opacity = 255;             // 0..255; values outside are taken as the nearest end
  const BlendIfRanges* blendIf = nullptr; // not owned
  bool keepDestinationAlpha = false;      // never write the base's alpha
  // Dissolve: the noise table column advances by the step per pixel, from
  // the row's x plus the x offset; its row is the row's y plus the y offset.
  // Both wrap at 128 (negative sums included).
  std::int16_t dissolveXStep = 1;
  std::int32_t dissolveXOffset = 0;
  std::int32_t dissolveYOffset = 0;
  // Dodge and burn by tone range: 0 and 1 shadows, 2 midtones, 3 highlights,
  // any other value as 1.
  std::int32_t toneRange = 0;
  std::int32_t spare = 0; // copied by Clone, read by nothing

private:
  const BlendChannelFormula* channelFormula_ = nullptr;
  BlendTables tables_;
};

// False for the SIMD request (there are no SIMD blend rows) and while the
// product table is not installed; true for two colour formats (Bgr24,
// Bgra32) or two grey ones (Grey8, GreyAlpha16).
bool IsBlendablePair(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant);

// The row of modes 0 to 20 for a colour (Bgr24, Bgra32) or grey destination;
// the no-op for the colour-only modes on grey and for every other mode.
RowFunction SelectBlendRow(const LayerBlend& operation, std::int32_t destinationFormat);

// The rows of the special modes for a pair: the colour row when both are
// Bgr24 or Bgra32, the grey row when both are Grey8 or GreyAlpha16, else
// null (LayerBlend::Bind binds the no-op, so the processor converts).
RowFunction SelectBehindRow(std::int32_t destinationFormat, std::int32_t sourceFormat);
RowFunction SelectLinearDodgeRow(std::int32_t destinationFormat, std::int32_t sourceFormat);
RowFunction SelectLinearBurnRow(std::int32_t destinationFormat, std::int32_t sourceFormat);
RowFunction SelectToneDodgeRow(std::int32_t destinationFormat, std::int32_t sourceFormat);
RowFunction SelectToneBurnRow(std::int32_t destinationFormat, std::int32_t sourceFormat);

// The 256-entry curve of the operation's tone range, indexed by a base value.
const std::uint8_t* GetToneDodgeCurve(const LayerBlend& operation);
const std::uint8_t* GetToneBurnCurve(const LayerBlend& operation);

// Shared by the blend rows; not for other callers.
namespace layer_blend_detail {

// The operation a blend row is handed is always a LayerBlend.
inline const LayerBlend& AsBlend(const RowOperation* operation)
{
  return *static_cast<const LayerBlend*>(operation);
}

inline int ClampOpacity(std::int32_t opacity)
{
  return opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
}

// x weighted by the blend-if ranges of a colour or grey pixel pair; x itself
// without active ranges. Alphas of 0 leave that side's tables out.
int ColorBlendIfWeight(const BlendIfRanges& ranges, const BlendTables& tables, const std::uint8_t* layer,
                       int layerAlpha, const std::uint8_t* base, int baseAlpha, int x);
int GreyBlendIfWeight(const BlendIfRanges& ranges, const BlendTables& tables, const std::uint8_t* layer, int layerAlpha,
                      const std::uint8_t* base, int baseAlpha, int x);

template <int kChannels>
inline int BlendIfWeight(const BlendIfRanges* ranges, const BlendTables& tables, const std::uint8_t* layer,
                         int layerAlpha, const std::uint8_t* base, int baseAlpha, int x)
{
  if (!ranges || ranges->activeCount <= 0)
    return x;
  return kChannels == 3 ? ColorBlendIfWeight(*ranges, tables, layer, layerAlpha, base, baseAlpha, x)
                        : GreyBlendIfWeight(*ranges, tables, layer, layerAlpha, base, baseAlpha, x);
}

// Walks the pixel pairs of a row of kChannels colour channels (1 grey, 3
// B, G, R), each side with or without an alpha byte after them. The step gets
// (pixel index, base pixel, layer pixel, base alpha byte or null when the
// base has none, layer alpha or 255).
template <int kChannels, class Step> inline void ForEachBlendPixel(const RowRecord& record, Step&& step)
{
  const bool baseHasAlpha = PixelFormat::HasAlpha(record.destination.format);
  const bool layerHasAlpha = PixelFormat::HasAlpha(record.source.format);
  const int baseStride = kChannels + (baseHasAlpha ? 1 : 0);
  const int layerStride = kChannels + (layerHasAlpha ? 1 : 0);
  std::uint8_t* base = record.destination.row;
  const std::uint8_t* layer = record.source.row;
  if (!base || !layer)
    return;
  for (int i = 0; i < record.count; ++i, base += baseStride, layer += layerStride)
    step(i, base, layer, baseHasAlpha ? base + kChannels : nullptr, layerHasAlpha ? layer[kChannels] : 255);
}

// The tables a row reads: those fetched at binding, or the installed ones
// for a row called without a binding; false (the row does nothing) when
// there are none.
inline bool GetRowTables(const LayerBlend& operation, BlendTables& tables)
{
  tables = operation.GetBoundTables();
  if (!tables.IsComplete())
    tables = BlendTables::Installed();
  return tables.IsComplete();
}

inline bool IsColorFormat(std::int32_t format)
{
  return format == PixelFormat::Bgr24 || format == PixelFormat::Bgra32;
}

inline bool IsGreyFormat(std::int32_t format)
{
  return format == PixelFormat::Grey8 || format == PixelFormat::GreyAlpha16;
}

} // namespace layer_blend_detail
