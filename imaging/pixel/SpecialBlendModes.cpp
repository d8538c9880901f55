// The five blend modes that do not mix per-channel formulas: behind, linear
// dodge, linear burn, and dodge and burn by tone range. Each has a grey and a
// colour row; they work on premultiplied intermediate values and divide by
// the base alpha at the end (Q[255][dA] is 255 / dA in 16.16).
//
// Where the base is partly transparent, that last division can go past 255
// for the dodge, burn and tone modes; such channels are stored as 255.
#include "imaging/pixel/LayerBlend.h"

#include "imaging/pixel/PixelEngine.h"

#include <algorithm>
#include <array>
#include <cstdint>

using namespace layer_blend_detail;

namespace {

inline int Scale(int x)
{
  return (x + (x >> 8) + 128) >> 8;
}

inline std::uint8_t ToByte(std::uint64_t v)
{
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// Tone curves, indexed by a base value. The straight ones are integer lines
// through their end points; the midtone curves are a monotone cubic through
//   burn:  0:0 32:21 49:33 50:34 64:45 128:103 192:174 205:189 206:190 255:255
//   dodge: 0:0 32:54 49:74 50:75 64:89 128:149 192:203 205:214 206:215 255:255
// tabulated.

template <class Line> constexpr std::array<std::uint8_t, 256> Tabulate(Line line)
{
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<std::uint8_t>(line(i));
  return table;
}

// 0 up to 49, then a line to 255.
constexpr auto kBurnShadows = Tabulate([](int i) { return i < 50 ? 0 : std::min(255, 1 + (i - 50) * 255 / 205); });
// A line from 0 to 205.
constexpr auto kBurnHighlights = Tabulate([](int i) { return (i * 206 + 96) >> 8; });
// A line from 50 to 255.
constexpr auto kDodgeShadows = Tabulate([](int i) { return (i * 206 + 12936) >> 8; });
// A line from 0 that reaches 255 at 206 and stays there.
constexpr auto kDodgeHighlights = Tabulate([](int i) { return std::min(255, (i * 318 + 16) >> 8); });

constexpr std::uint8_t kBurnMidtones[256] = {
    0,   1,   1,   2,   3,   3,   4,   4,   5,   6,   6,   7,   8,   8,   9,   10,  10,  11,  12,  12,  13,  14,
    14,  15,  16,  16,  17,  18,  18,  19,  20,  20,  21,  22,  22,  23,  24,  24,  25,  26,  26,  27,  28,  28,
    29,  30,  31,  31,  32,  33,  34,  35,  36,  37,  37,  38,  39,  40,  40,  41,  42,  43,  43,  44,  45,  46,
    47,  47,  48,  49,  50,  51,  52,  53,  53,  54,  55,  56,  57,  58,  59,  59,  60,  61,  62,  63,  64,  65,
    66,  66,  67,  68,  69,  70,  71,  72,  73,  74,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,
    86,  87,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106,
    107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 130,
    131, 132, 133, 134, 135, 136, 137, 139, 140, 141, 142, 143, 144, 145, 146, 148, 149, 150, 151, 152, 153, 155,
    156, 157, 158, 159, 160, 161, 163, 164, 165, 166, 167, 168, 169, 171, 172, 173, 174, 175, 176, 177, 179, 180,
    181, 182, 183, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 196, 197, 198, 199, 200, 201, 202, 204, 205,
    206, 207, 208, 210, 211, 212, 213, 215, 216, 217, 218, 220, 221, 222, 224, 225, 226, 228, 229, 231, 232, 233,
    235, 236, 238, 239, 241, 242, 244, 245, 247, 249, 250, 252, 253, 255,
};
constexpr std::uint8_t kDodgeMidtones[256] = {
    0,   2,   4,   6,   8,   10,  12,  14,  15,  17,  19,  21,  23,  24,  26,  28,  30,  31,  33,  35,  36,  38,
    39,  41,  42,  44,  45,  47,  48,  50,  51,  53,  54,  55,  57,  58,  59,  60,  62,  63,  64,  65,  66,  67,
    69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,
    91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132,
    133, 134, 135, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 145, 146, 147, 148, 149, 150, 151, 152,
    153, 153, 154, 155, 156, 157, 158, 159, 159, 160, 161, 162, 163, 164, 165, 165, 166, 167, 168, 169, 170, 170,
    171, 172, 173, 174, 175, 176, 176, 177, 178, 179, 180, 180, 181, 182, 183, 184, 185, 185, 186, 187, 188, 189,
    190, 190, 191, 192, 193, 194, 195, 195, 196, 197, 198, 199, 200, 200, 201, 202, 203, 204, 205, 205, 206, 207,
    208, 209, 210, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 221, 222, 223, 224, 225, 226, 227,
    228, 229, 230, 230, 231, 232, 233, 234, 235, 236, 236, 237, 238, 239, 240, 240, 241, 242, 243, 244, 244, 245,
    246, 247, 247, 248, 249, 250, 250, 251, 252, 252, 253, 254, 254, 255,
};

const std::uint8_t* ToneCurve(std::int32_t toneRange, bool dodge)
{
  switch (toneRange) {
  case 2:
    return dodge ? kDodgeMidtones : kBurnMidtones;
  case 3:
    return dodge ? kDodgeHighlights.data() : kBurnHighlights.data();
  default:
    return dodge ? kDodgeShadows.data() : kBurnShadows.data();
  }
}

// Every special row weighs the layer by w = scale(sA × W(o)).
template <int kChannels, class Step> void SpecialRow(RowOperation* operation, const RowRecord& r, Step&& step)
{
  const LayerBlend& op = AsBlend(operation);
  BlendTables t;
  if (!GetRowTables(op, t))
    return;
  const int o = ClampOpacity(op.opacity);
  ForEachBlendPixel<kChannels>(r, [&](int, std::uint8_t* d, const std::uint8_t* s, std::uint8_t* baseAlpha, int sA) {
    const int dA = baseAlpha ? *baseAlpha : 255;
    const int w = Scale(sA * BlendIfWeight<kChannels>(op.blendIf, t, s, sA, d, dA, o));
    step(t, d, s, baseAlpha, sA, dA, w);
  });
}

// Mode 21: the layer is painted under the base, so only the base's
// transparency lets it through. The alpha always grows to dA + c.
template <int kChannels> void BehindRow(RowOperation* operation, const RowRecord& r)
{
  SpecialRow<kChannels>(
      operation, r,
      [](const BlendTables& t, std::uint8_t* d, const std::uint8_t* s, std::uint8_t* baseAlpha, int, int dA, int w) {
        const int c = Scale(w * (255 - dA));
        const int newA = dA + c;
        const int q = t.Quotient(255, newA);
        const std::uint64_t inverse = static_cast<std::uint64_t>((q + (q >> 8) + 128) >> 8);
        for (int ch = 0; ch < kChannels; ++ch) {
          const int premultiplied = s[ch] * c + d[ch] * dA;
          d[ch] = ToByte((static_cast<std::uint64_t>(premultiplied) * inverse + 32767) >> 16);
        }
        if (baseAlpha)
          *baseAlpha = static_cast<std::uint8_t>(newA);
      });
}

// The common end of the other four: the mode's premultiplied value L mixed
// with the premultiplied base by w, then divided by the base alpha. The
// alpha is not written.
inline std::uint8_t MixAndDivide(const BlendTables& t, int value, int d, int dA, int w)
{
  const int v = t.Product(value * w + t.Product(d * dA) * (255 - w));
  return ToByte((static_cast<std::uint64_t>(v) * static_cast<std::uint32_t>(t.Quotient(255, dA))) >> 16);
}

// Mode 22: L = s × sA + d × dA, at most dA.
template <int kChannels> void LinearDodgeRow(RowOperation* operation, const RowRecord& r)
{
  SpecialRow<kChannels>(
      operation, r,
      [](const BlendTables& t, std::uint8_t* d, const std::uint8_t* s, std::uint8_t*, int sA, int dA, int w) {
        for (int ch = 0; ch < kChannels; ++ch) {
          const int sum = s[ch] * sA + d[ch] * dA;
          const int value = sum > 255 * dA ? dA : Scale(sum);
          d[ch] = MixAndDivide(t, value, d[ch], dA, w);
        }
      });
}

// Mode 23: L = s × sA + d × dA - sA × dA, at least 0.
template <int kChannels> void LinearBurnRow(RowOperation* operation, const RowRecord& r)
{
  SpecialRow<kChannels>(
      operation, r,
      [](const BlendTables& t, std::uint8_t* d, const std::uint8_t* s, std::uint8_t*, int sA, int dA, int w) {
        for (int ch = 0; ch < kChannels; ++ch) {
          const int sum = s[ch] * sA + d[ch] * dA - sA * dA;
          const int value = sum < 0 ? 0 : Scale(sum);
          d[ch] = MixAndDivide(t, value, d[ch], dA, w);
        }
      });
}

// Modes 253 and 254: the base moves towards its curve value by the layer's
// alpha, then by w.
template <int kChannels, bool kDodge> void ToneRow(RowOperation* operation, const RowRecord& r)
{
  const std::uint8_t* curve = ToneCurve(AsBlend(operation).toneRange, kDodge);
  SpecialRow<kChannels>(
      operation, r,
      [curve](const BlendTables& t, std::uint8_t* d, const std::uint8_t*, std::uint8_t*, int sA, int dA, int w) {
        for (int ch = 0; ch < kChannels; ++ch) {
          const int toward = t.Product(curve[d[ch]] * sA + (255 - sA) * d[ch]);
          d[ch] = MixAndDivide(t, toward, d[ch], dA, w);
        }
      });
}

RowFunction SelectPairRow(std::int32_t destinationFormat, std::int32_t sourceFormat, RowFunction colour,
                          RowFunction grey)
{
  if (IsColorFormat(destinationFormat) && IsColorFormat(sourceFormat))
    return colour;
  if (IsGreyFormat(destinationFormat) && IsGreyFormat(sourceFormat))
    return grey;
  return nullptr;
}

} // namespace

RowFunction SelectBehindRow(std::int32_t destinationFormat, std::int32_t sourceFormat)
{
  return SelectPairRow(destinationFormat, sourceFormat, &BehindRow<3>, &BehindRow<1>);
}

RowFunction SelectLinearDodgeRow(std::int32_t destinationFormat, std::int32_t sourceFormat)
{
  return SelectPairRow(destinationFormat, sourceFormat, &LinearDodgeRow<3>, &LinearDodgeRow<1>);
}

RowFunction SelectLinearBurnRow(std::int32_t destinationFormat, std::int32_t sourceFormat)
{
  return SelectPairRow(destinationFormat, sourceFormat, &LinearBurnRow<3>, &LinearBurnRow<1>);
}

RowFunction SelectToneDodgeRow(std::int32_t destinationFormat, std::int32_t sourceFormat)
{
  return SelectPairRow(destinationFormat, sourceFormat, &ToneRow<3, true>, &ToneRow<1, true>);
}

RowFunction SelectToneBurnRow(std::int32_t destinationFormat, std::int32_t sourceFormat)
{
  return SelectPairRow(destinationFormat, sourceFormat, &ToneRow<3, false>, &ToneRow<1, false>);
}

const std::uint8_t* GetToneDodgeCurve(const LayerBlend& operation)
{
  return ToneCurve(operation.toneRange, true);
}

const std::uint8_t* GetToneBurnCurve(const LayerBlend& operation)
{
  return ToneCurve(operation.toneRange, false);
}
